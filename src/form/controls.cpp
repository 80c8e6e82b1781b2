// Behaviour of the window's controls: change notification, clamping of the
// progress bars, clicks, the timer's arming, the string lists.
#include "form/controls.h"

#include <algorithm>

#include "base/ascii.h"

namespace vsu::form {

void TControl::SetVisible(bool visible) {
  // Returns early when the value is unchanged, so the observer hears only of real changes.
  if (visible_ == visible) return;
  visible_ = visible;
  Changed();
}

void TControl::Repaint() const {
  // Before SetObserver has been called there is no observer, and nothing is drawn.
  if (observer() != nullptr) observer()->Repaint(this);
}

TLabel::TLabel(std::string name, TControl* parent, Rect bounds, std::string caption, Color color)
    : TControl(std::move(name), ControlKind::kLabel, parent, bounds),
      caption_(std::move(caption)),
      color_(color),
      font_{"宋体", 13} {}

void TLabel::SetCaption(const std::string& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  Changed();
}

void TProgressBar::SetPosition(int position) {
  // Clamps first and compares after: with Min 0 and Max 100, SetPosition(150) stores 100, and a
  // later SetPosition(120) also becomes 100 and reports nothing.
  position = std::clamp(position, min_, max_);
  if (position_ == position) return;
  position_ = position;
  Changed();
}

void TProgressBar::SetMax(int max) {
  // SetMax(-5) with Min 0 stores 0. Lowering Max from 100 to 40 while Position is 70 moves
  // Position to 40, with one Changed call for both.
  max = std::max(max, min_);
  if (max_ == max) return;
  max_ = max;
  position_ = std::min(position_, max_);
  Changed();
}

void TButton::Click() {
  if (OnClick) OnClick(*this);
}

int TStrings::IndexOf(const std::string& text) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    // Only ASCII letters are folded, so other bytes must match exactly. The first matching index
    // wins.
    if (EqualsIgnoringAsciiCase(items_[i], text)) return static_cast<int>(i);
  }
  return -1;
}

std::string TStrings::Text() const {
  std::string out;
  for (const std::string& item : items_) {
    out += item;
    // The last item also gets "\r\n", and an empty list gives "".
    out += "\r\n";
  }
  return out;
}

void TTimer::SetInterval(uint32_t interval) {
  if (interval_ == interval) return;
  interval_ = interval;
  // Generation grows only on a real change, just like the notification.
  ++generation_;
  Changed();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  ++generation_;
  Changed();
}

void TTimer::Tick() {
  // A tick while disabled or at Interval 0 does nothing, even if the front end still calls it.
  if (Active() && OnTimer) OnTimer(*this);
}

bool TOpenDialog::Execute() {
  // Without a user interface the dialog reports that no file was chosen.
  if (ui_ == nullptr) return false;
  platform::OpenFileRequest request{FileName, Filter, InitialDir, Title};
  std::string chosen;
  if (!ui_->OpenFileDialog(request, &chosen)) return false;
  // FileName changes only when a file was actually chosen.
  FileName = chosen;
  return true;
}

}  // namespace vsu::form
