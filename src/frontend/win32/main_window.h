// The update window on Win32: the native window of TF_VornexUpData.
//
// MainWindow implements form::WindowHost. It renders the model's controls
// (form/controls.h) and feeds the window's events back through the
// form's Perform* entry points; it holds no state of its own beyond native
// handles and the pictures and fonts it draws with.
//
// Native structure:
//  - an application window, zero-sized, of class "TApplication" and titled
//    with the application title: it owns the form and carries the task-bar
//    button;
//  - the form, class "TF_VornexUpData", a fixed dialog frame with only the
//    close box, client area = Main_Work's size, centred on the screen;
//  - one child window per windowed control that takes input or shows
//    progress (buttons, progress bars, list boxes), created in the model's
//    creation order, which is also the tab order;
//  - panels, the group frame, labels and pictures are painted by the form
//    itself, in creation order, into a memory bitmap (no flicker).
//
// Invariants: every native handle is owned here and destroyed with the
// window; model objects are only read, and events reach the model only
// through TF_VornexUpData::PerformClick / PerformTimer / PerformClose. Once
// the model reports WindowClosed, the message loop ends as soon as the
// current event has returned.
#pragma once

#include "platform/win32/windows_api.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "form/vornex_up_data.h"
#include "form/window_host.h"
#include "frontend/win32/picture.h"

namespace vsu::frontend::win32 {

class MainWindow final : public form::WindowHost {
 public:
  explicit MainWindow(HINSTANCE instance);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The application window; made before the model so that start-up
  // messages have the application as their owner.
  bool CreateApplicationWindow(const std::wstring& title);
  // Creates the form and its controls from the model, hidden, and arms the
  // timer as the model says. False when Windows refused a window.
  bool CreateForm(form::TF_VornexUpData& form);
  // Centres and shows the form and makes it the active window.
  void ShowForm();
  // Runs the message loop until the model closes the window.
  void RunMessageLoop();
  HWND FormHandle() const { return form_hwnd_; }

  // --- platform::UserInterface ---
  int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t flags) override;
  bool OpenFileDialog(const platform::OpenFileRequest& request, std::string* chosen) override;
  void ProcessMessages() override;
  // --- form::ComponentObserver ---
  void Changed(const form::TComponent& component) override;
  void Repaint(const form::TControl* control) override;
  // --- form::WindowHost ---
  void WindowClosed() override;
  uintptr_t NativeHandle() override { return reinterpret_cast<uintptr_t>(form_hwnd_); }

 private:
  struct NativeControl {
    form::TControl* control = nullptr;
    HWND hwnd = nullptr;
    int id = 0;
  };

  static LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  LRESULT HandleFormMessage(UINT msg, WPARAM wparam, LPARAM lparam);

  // Keyboard handling before dispatch: Alt accelerators of the captions,
  // Enter on a focused button, Tab order. True when the message was used.
  bool PreTranslate(MSG& msg);
  void Pump(bool wait);

  void CreateNativeControl(form::TControl& control);
  void SyncNativeControl(const NativeControl& native);
  void SyncTimer();
  void RepaintNow(const form::TControl* control);
  const NativeControl* FindNative(const form::TComponent& component) const;
  form::TButton* ButtonForAccelerator(wchar_t key) const;

  // Client rectangle of a control (its bounds moved by its parents' origins).
  RECT ClientRect(const form::TControl& control) const;
  void Paint(HDC dc, const RECT& area);
  void PaintChildren(HDC dc, const form::TControl* parent);
  void PaintControl(HDC dc, const form::TControl& control);
  void PaintLabel(HDC dc, const form::TLabel& label);
  void DrawButton(const DRAWITEMSTRUCT& item);
  COLORREF ToColorRef(const form::Color& color) const;
  HFONT FontFor(const std::string& name, int height, const std::wstring& sample);

  HINSTANCE instance_;
  form::TF_VornexUpData* form_ = nullptr;
  HWND app_hwnd_ = nullptr;
  HWND form_hwnd_ = nullptr;
  HWND tooltip_hwnd_ = nullptr;
  HWND focus_hwnd_ = nullptr;  // the focused control while the form is inactive
  HICON icon_big_ = nullptr;
  HICON icon_small_ = nullptr;
  std::vector<NativeControl> natives_;
  std::map<std::string, std::unique_ptr<Picture>> pictures_;  // by picture name
  std::map<std::string, HBITMAP> glyphs_;                      // by glyph name
  std::map<std::pair<std::string, int>, HFONT> fonts_;
  HFONT control_font_ = nullptr;  // the form's font for buttons and frames
  bool closed_ = false;
  bool timer_armed_ = false;
  uint32_t timer_interval_ = 0;
  uint64_t timer_generation_ = 0;
  bool painting_ = false;
};

}  // namespace vsu::frontend::win32
