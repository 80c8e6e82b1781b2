// The window's controls and components as plain objects.
//
// These are the state the update kinds drive (captions, positions, the
// hidden buttons and their clicks, the string lists, the timer, the open
// dialog). They draw nothing: every change is reported to the window's
// ComponentObserver (the front end behind WindowHost), which renders the
// model in its own way. Names and properties follow the window's
// description (Caption, Tag, Visible, Position, Max, Interval, Items...).
//
// Ownership: TF_VornexUpData owns every control as a member; a control
// keeps a non-owning pointer to its parent and to the observer, both of
// which outlive it. All access happens on the one GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/user_interface.h"

namespace vsu::form {

class TComponent;
class TControl;

// Told about every change of a component; implemented by the front end.
class ComponentObserver {
 public:
  virtual ~ComponentObserver() = default;
  // A property changed; the front end shows it at its next paint.
  virtual void Changed(const TComponent& component) = 0;
  // Draw now, without a pass through the message loop. nullptr: the whole
  // window (the form's Repaint), else that control.
  virtual void Repaint(const TControl* control) = 0;
};

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// A colour: either one of the system's colours or red/green/blue.
struct Color {
  enum class System { kNone, kBtnFace, kWindowText, k3DDkShadow };
  System system = System::kWindowText;
  uint32_t rgb = 0;  // 0xRRGGBB when system == kNone

  static Color Rgb(uint32_t value) { return Color{System::kNone, value}; }
  static Color Sys(System value) { return Color{value, 0}; }
};

inline const Color kClNavy = Color::Rgb(0x000080);
inline const Color kClMaroon = Color::Rgb(0x800000);

struct Font {
  std::string name = "MS Sans Serif";
  int height = 11;  // pixels
};

enum class ControlKind { kPanel, kGroupBox, kImage, kLabel, kButton, kProgressBar, kListBox };

class TComponent {
 public:
  explicit TComponent(std::string name) : name_(std::move(name)) {}
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  virtual ~TComponent() = default;

  const std::string& Name() const { return name_; }
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  void SetObserver(ComponentObserver* observer) { observer_ = observer; }

 protected:
  void Changed() const {
    if (observer_ != nullptr) observer_->Changed(*this);
  }
  ComponentObserver* observer() const { return observer_; }

 private:
  std::string name_;
  int tag_ = 0;
  ComponentObserver* observer_ = nullptr;
};

class TControl : public TComponent {
 public:
  TControl(std::string name, ControlKind kind, TControl* parent, Rect bounds)
      : TComponent(std::move(name)), kind_(kind), parent_(parent), bounds_(bounds) {}

  ControlKind Kind() const { return kind_; }
  TControl* Parent() const { return parent_; }
  const Rect& Bounds() const { return bounds_; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  // Draws the control at once, without waiting for the message loop (the
  // update kinds call it between steps that block the loop).
  void Repaint() const;

 private:
  ControlKind kind_;
  TControl* parent_;
  Rect bounds_;
  bool visible_ = true;
};

class TPanel : public TControl {
 public:
  TPanel(std::string name, TControl* parent, Rect bounds, bool lowered)
      : TControl(std::move(name), ControlKind::kPanel, parent, bounds), lowered_(lowered) {}
  bool Lowered() const { return lowered_; }

 private:
  bool lowered_;
};

class TGroupBox : public TControl {
 public:
  TGroupBox(std::string name, TControl* parent, Rect bounds)
      : TControl(std::move(name), ControlKind::kGroupBox, parent, bounds) {}
};

// A picture; `Picture()` names the image resource the front end draws.
class TImage : public TControl {
 public:
  TImage(std::string name, TControl* parent, Rect bounds, std::string picture, bool transparent)
      : TControl(std::move(name), ControlKind::kImage, parent, bounds),
        picture_(std::move(picture)), transparent_(transparent) {}
  const std::string& Picture() const { return picture_; }
  bool Transparent() const { return transparent_; }

 private:
  std::string picture_;
  bool transparent_;
};

class TLabel : public TControl {
 public:
  TLabel(std::string name, TControl* parent, Rect bounds, std::string caption, Color color);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  Color FontColor() const { return color_; }
  const Font& LabelFont() const { return font_; }

 private:
  std::string caption_;
  Color color_;
  Font font_;  // "宋体", 13 pixels
};

// Position always lies in [Min, Max]; setting a value outside is clamped.
class TProgressBar : public TControl {
 public:
  TProgressBar(std::string name, TControl* parent, Rect bounds)
      : TControl(std::move(name), ControlKind::kProgressBar, parent, bounds) {}
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  void SetPosition(int position);
  // A maximum below Min is raised to Min; the position follows a smaller max.
  void SetMax(int max);

 private:
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
};

class TButton : public TControl {
 public:
  using ClickHandler = std::function<void(TComponent& sender)>;

  TButton(std::string name, TControl* parent, Rect bounds, std::string caption)
      : TControl(std::move(name), ControlKind::kButton, parent, bounds),
        caption_(std::move(caption)) {}
  const std::string& Caption() const { return caption_; }
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string hint) { hint_ = std::move(hint); }
  // Picture of a button with a glyph ("" for a plain button).
  const std::string& Glyph() const { return glyph_; }
  void SetGlyph(std::string glyph) { glyph_ = std::move(glyph); }

  ClickHandler OnClick;
  // Runs OnClick synchronously with this button as Sender, visible or not.
  // Exceptions pass to the caller.
  void Click();

 private:
  std::string caption_;
  std::string hint_;
  std::string glyph_;
};

// An ordered list of texts: the items of a list box, which the update kinds
// use as plain string lists (clear, add, count, find, read by index).
class TStrings {
 public:
  void Clear() { items_.clear(); }
  void Add(std::string item) { items_.push_back(std::move(item)); }
  size_t Count() const { return items_.size(); }
  const std::string& operator[](size_t i) const { return items_.at(i); }
  // Index of the first item equal to `text` without regard to ASCII case, or -1.
  int IndexOf(const std::string& text) const;
  // The items, each followed by a carriage return and a line feed.
  std::string Text() const;
  const std::vector<std::string>& Items() const { return items_; }

 private:
  std::vector<std::string> items_;
};

// A list box of the window, used only as a string list; never shown.
class TListBox : public TControl {
 public:
  TListBox(std::string name, TControl* parent, Rect bounds)
      : TControl(std::move(name), ControlKind::kListBox, parent, bounds) {}
  TStrings Items;
  int ItemHeight() const { return 13; }
};

// The start timer. The front end runs it: while Enabled and Interval > 0
// it calls Tick() each Interval milliseconds. Interval 0 stops it.
class TTimer : public TComponent {
 public:
  explicit TTimer(std::string name) : TComponent(std::move(name)) {}
  uint32_t Interval() const { return interval_; }
  void SetInterval(uint32_t interval);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // True while ticks are due.
  bool Active() const { return enabled_ && interval_ > 0; }
  // Counts how often the timer was (re)armed, so a front end can tell a
  // new schedule from an old one.
  uint64_t Generation() const { return generation_; }

  std::function<void(TComponent& sender)> OnTimer;
  // Performs one tick: OnTimer with the timer as Sender, when active.
  void Tick();

 private:
  uint32_t interval_ = 1000;
  bool enabled_ = true;
  uint64_t generation_ = 0;
};

// The open-file dialog; Execute() asks the front end.
class TOpenDialog : public TComponent {
 public:
  TOpenDialog(std::string name, platform::UserInterface* ui)
      : TComponent(std::move(name)), ui_(ui) {}
  std::string FileName;
  std::string Filter;
  std::string InitialDir;
  std::string Title;
  // Shows the dialog; true when a file was chosen (then in FileName).
  bool Execute();

 private:
  platform::UserInterface* ui_;
};

}  // namespace vsu::form
