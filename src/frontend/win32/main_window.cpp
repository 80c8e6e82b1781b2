// The native update window. See main_window.h for the structure and
// invariants. Drawing follows the window's description: 96 dots per inch,
// Main_Work with a lowered bevel filling the client area, labels and
// pictures painted in creation order below the windowed controls, a group
// frame without caption, a lowered two-pixel line, buttons with pictures
// whose bottom-left colour is transparent.
#include "frontend/win32/main_window.h"

#include <algorithm>
#include <cwctype>

#include "form/messages.h"
#include "frontend/win32/res/resource.h"
#include "platform/win32/wide_text.h"

namespace vsu::frontend::win32 {
namespace {

using platform::win32::FromWide;
using platform::win32::ToWide;

// Each RegisterClassExW fails when the class is already registered, so each Create method can
// succeed only once per process.
constexpr wchar_t kApplicationClass[] = L"TApplication";
constexpr wchar_t kFormClass[] = L"TF_VornexUpData";
// The form's only timer id; WM_TIMER with any other id is ignored.
constexpr UINT_PTR kTimerId = 1;
// Native ids are this value plus the control's index in natives_: 100 for the first windowed
// control, 101 for the next.
constexpr int kFirstControlId = 100;  // clear of IDOK / IDCANCEL
constexpr int kGlyphSpacing = 4;      // between a button's picture and caption

// Form style of a fixed dialog frame: caption and close box only.
constexpr DWORD kFormStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | DS_MODALFRAME;
// WS_EX_CONTROLPARENT lets IsDialogMessageW's Tab navigation reach the child controls.
constexpr DWORD kFormExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

// True when any character is at or above 0x2E80. FontFor uses this to decide whether a face must
// cover the sample's characters.
bool IsCjk(const std::wstring& text) {
  return std::any_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0x2E80; });
}

// Enumeration callback: it sets the caller's flag and returns 0, which stops the enumeration at
// the first face found.
int CALLBACK FaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// True when GDI knows at least one family named `face` in any character set. The name is cut to
// LF_FACESIZE characters, terminator included.
bool FaceExists(HDC dc, const std::wstring& face) {
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(query.lfFaceName, face.c_str(), LF_FACESIZE);
  bool found = false;
  EnumFontFamiliesExW(dc, &query, FaceFound, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

// A normal-weight font of `face`; the returned handle belongs to the caller, which deletes it.
HFONT MakeFont(const std::wstring& face, int height) {
  LOGFONTW lf{};
  lf.lfHeight = -height;  // character height in pixels, as the window gives it
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
  return CreateFontIndirectW(&lf);
}

// True when `font` has a glyph of its own for every character of `sample`.
bool CoversText(HDC dc, HFONT font, const std::wstring& sample) {
  // The font is selected only for this query. With GGI_MARK_NONEXISTING_GLYPHS a character the
  // font lacks gets index 0xFFFF, so any 0xFFFF means another face would have to draw it.
  HGDIOBJ old = SelectObject(dc, font);
  std::vector<WORD> glyphs(sample.size());
  const DWORD n = GetGlyphIndicesW(dc, sample.c_str(), static_cast<int>(sample.size()), glyphs.data(),
                                   GGI_MARK_NONEXISTING_GLYPHS);
  SelectObject(dc, old);
  if (n == GDI_ERROR) return false;
  return std::none_of(glyphs.begin(), glyphs.end(), [](WORD g) { return g == 0xFFFF; });
}

}  // namespace

// The application icon at the large and small system sizes, used by the application window class
// and destroyed by the destructor.
MainWindow::MainWindow(HINSTANCE instance) : instance_(instance) {
  icon_big_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON,
                                            GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  icon_small_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON),
                                              GetSystemMetrics(SM_CYSMICON), 0));
}

// The windows go first, the form before its owner, and only then the fonts and bitmaps their
// controls and painting use.
MainWindow::~MainWindow() {
  if (form_hwnd_) DestroyWindow(form_hwnd_);
  if (app_hwnd_) DestroyWindow(app_hwnd_);
  for (auto& [key, font] : fonts_) DeleteObject(font);
  for (auto& [name, glyph] : glyphs_) DeleteObject(glyph);
  if (icon_big_) DestroyIcon(icon_big_);
  if (icon_small_) DestroyIcon(icon_small_);
}

// --- Creation -----------------------------------------------------------------

bool MainWindow::CreateApplicationWindow(const std::wstring& title) {
  // A zero-size captioned window at the screen centre with the application title; it owns the form
  // and is the window ShowForm shows without activating. Until GWLP_USERDATA is set below,
  // ApplicationProc finds no object and passes messages to the default procedure.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ApplicationProc;
  wc.hInstance = instance_;
  wc.hIcon = icon_big_;
  wc.hIconSm = icon_small_;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
  wc.lpszClassName = kApplicationClass;
  if (!RegisterClassExW(&wc)) return false;
  const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
  const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
  app_hwnd_ = CreateWindowExW(0, kApplicationClass, title.c_str(),
                              WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                              x, y, 0, 0, nullptr, nullptr, instance_, this);
  if (!app_hwnd_) return false;
  SetWindowLongPtrW(app_hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return true;
}

// The order matters: the control font exists before the native controls receive it, the form
// exists before the tooltip and the controls that are its children, and SyncTimer comes last so a
// timer already active in the model gets armed. The Chinese sample makes FontFor pick a face that
// has the button captions' characters.
bool MainWindow::CreateForm(form::TF_VornexUpData& form) {
  form_ = &form;
  control_font_ = FontFor("MS Sans Serif", 11, L"开始更新退出");

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = FormProc;
  wc.hInstance = instance_;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kFormClass;
  if (!RegisterClassExW(&wc)) return false;

  // Main_Work's bounds are the wanted client size; AdjustWindowRectEx turns them into the outer
  // size for this style.
  const form::Rect& client = form.Main_Work.Bounds();
  RECT frame{0, 0, client.width, client.height};
  AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
  const std::wstring title = ToWide(form::text::kWindowTitle);
  form_hwnd_ = CreateWindowExW(kFormExStyle, kFormClass, title.c_str(), kFormStyle, 0, 0,
                               frame.right - frame.left, frame.bottom - frame.top, app_hwnd_,
                               nullptr, instance_, this);
  if (!form_hwnd_) return false;
  SetWindowLongPtrW(form_hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // Where the frame came out otherwise than computed (themes), the client
  // area still gets its exact size.
  RECT got;
  GetClientRect(form_hwnd_, &got);
  // The shortfall is added to the outer size: a client area that came out 2 pixels narrower makes
  // dw 2, and the window grows by 2.
  const int dw = client.width - (got.right - got.left);
  const int dh = client.height - (got.bottom - got.top);
  if (dw != 0 || dh != 0) {
    SetWindowPos(form_hwnd_, nullptr, 0, 0, frame.right - frame.left + dw,
                 frame.bottom - frame.top + dh, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // Pictures, decoded once. A picture that fails to decode stays empty.
  for (const form::TControl* control : form.Controls()) {
    const auto* image = dynamic_cast<const form::TImage*>(control);
    if (!image) continue;
    // Only "side" and "logo" have resources. Any other name gets a Picture that is never loaded,
    // and transparency is applied only when the load succeeded and the image asks for it.
    const int id = image->Picture() == "side" ? IDR_SIDE_JPEG
                   : image->Picture() == "logo" ? IDR_LOGO_JPEG
                                                : 0;
    auto picture = std::make_unique<Picture>();
    std::string error;
    if (id != 0 && picture->LoadJpegResource(instance_, id, &error) && image->Transparent()) {
      picture->MakeTransparent();
    }
    pictures_[image->Picture()] = std::move(picture);
  }
  // Glyph names as TButton::Glyph() gives them. A failed load stores null, which DrawButton treats
  // as no picture.
  glyphs_["arrow"] = static_cast<HBITMAP>(LoadImageW(instance_, MAKEINTRESOURCEW(IDB_START), IMAGE_BITMAP, 0, 0, 0));
  glyphs_["door"] = static_cast<HBITMAP>(LoadImageW(instance_, MAKEINTRESOURCEW(IDB_EXIT), IMAGE_BITMAP, 0, 0, 0));

  // Made before the controls because CreateNativeControl registers button hints with it; when it
  // could not be made, the hints are skipped.
  tooltip_hwnd_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  form_hwnd_, nullptr, instance_, nullptr);

  for (form::TControl* control : form.Controls()) CreateNativeControl(*control);
  SyncTimer();
  return true;
}

// Only buttons, progress bars and list boxes become child windows; other kinds are painted by the
// form. After creation, SyncNativeControl gives the new window the model's current values.
void MainWindow::CreateNativeControl(form::TControl& control) {
  const RECT r = ClientRect(control);
  const int id = kFirstControlId + static_cast<int>(natives_.size());
  const DWORD visible = control.Visible() ? WS_VISIBLE : 0;
  HWND hwnd = nullptr;
  switch (control.Kind()) {
    case form::ControlKind::kButton: {
      const auto& button = static_cast<const form::TButton&>(control);
      // A button with a picture is owner-drawn, so Windows asks for it through WM_DRAWITEM, which
      // goes to DrawButton.
      const DWORD kind = button.Glyph().empty() ? BS_PUSHBUTTON : BS_OWNERDRAW;
      hwnd = CreateWindowExW(0, L"BUTTON", ToWide(button.Caption()).c_str(),
                             WS_CHILD | WS_TABSTOP | WS_CLIPSIBLINGS | visible | kind, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, form_hwnd_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
      if (hwnd && !button.Hint().empty() && tooltip_hwnd_) {
        std::wstring hint = ToWide(button.Hint());
        TOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        // TTF_IDISHWND makes uId the button's handle; TTF_SUBCLASS lets the tooltip watch the
        // mouse on the button by itself.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = form_hwnd_;
        tool.uId = reinterpret_cast<UINT_PTR>(hwnd);
        tool.lpszText = hint.data();
        SendMessageW(tooltip_hwnd_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
      }
      break;
    }
    case form::ControlKind::kProgressBar:
      hwnd = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_CLIPSIBLINGS | visible, r.left,
                             r.top, r.right - r.left, r.bottom - r.top, form_hwnd_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
      break;
    case form::ControlKind::kListBox:
      hwnd = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", nullptr,
                             WS_CHILD | WS_TABSTOP | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY | visible,
                             r.left, r.top, r.right - r.left, r.bottom - r.top, form_hwnd_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
      if (hwnd) SendMessageW(hwnd, LB_SETITEMHEIGHT, 0, 13);
      break;
    default:
      return;  // painted by the form
  }
  if (!hwnd) return;
  // FALSE: no redraw now; the control paints with the font when it is next drawn.
  if (control_font_) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(control_font_), FALSE);
  natives_.push_back(NativeControl{&control, hwnd, id});
  SyncNativeControl(natives_.back());
}

// Centres the window on the primary screen at its current outer size, then shows the owner window
// without activating it, shows and activates the form, and focuses the first visible tab-stop
// control in creation order.
void MainWindow::ShowForm() {
  if (!form_hwnd_) return;
  RECT frame;
  GetWindowRect(form_hwnd_, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  SetWindowPos(form_hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (app_hwnd_) ShowWindow(app_hwnd_, SW_SHOWNOACTIVATE);
  ShowWindow(form_hwnd_, SW_SHOWNORMAL);
  UpdateWindow(form_hwnd_);
  SetForegroundWindow(form_hwnd_);
  // The first control in the tab order takes the focus.
  for (const NativeControl& native : natives_) {
    if (IsWindowVisible(native.hwnd) && (GetWindowLongW(native.hwnd, GWL_STYLE) & WS_TABSTOP)) {
      SetFocus(native.hwnd);
      break;
    }
  }
}

// --- Model changes ------------------------------------------------------------

const MainWindow::NativeControl* MainWindow::FindNative(const form::TComponent& component) const {
  for (const NativeControl& native : natives_) {
    if (native.control == &component) return &native;
  }
  return nullptr;
}

// Reads the native state and sends only what differs from the model. PBM_GETRANGE returns the low
// limit for TRUE and the high one for FALSE. After a range change the position is sent again,
// since the control may have clamped it. Visibility is read from the WS_VISIBLE style bit, so a
// hidden parent does not count as a difference.
void MainWindow::SyncNativeControl(const NativeControl& native) {
  const form::TControl& control = *native.control;
  if (const auto* bar = dynamic_cast<const form::TProgressBar*>(&control)) {
    // A progress bar shows a new position at once, as the common control
    // does on Windows, even while the update kind keeps the loop waiting.
    const bool range_changed =
        SendMessageW(native.hwnd, PBM_GETRANGE, TRUE, 0) != bar->Min() ||
        SendMessageW(native.hwnd, PBM_GETRANGE, FALSE, 0) != bar->Max();
    if (range_changed) SendMessageW(native.hwnd, PBM_SETRANGE32, bar->Min(), bar->Max());
    if (range_changed || SendMessageW(native.hwnd, PBM_GETPOS, 0, 0) != bar->Position()) {
      SendMessageW(native.hwnd, PBM_SETPOS, bar->Position(), 0);
      UpdateWindow(native.hwnd);
    }
  } else if (const auto* button = dynamic_cast<const form::TButton*>(&control)) {
    const std::wstring caption = ToWide(button->Caption());
    wchar_t current[256] = {0};
    GetWindowTextW(native.hwnd, current, 256);
    // The current caption is read through a 256-character buffer, so a longer caption is compared
    // with its cut copy and set again.
    if (caption != current) SetWindowTextW(native.hwnd, caption.c_str());
  }
  const bool shown = (GetWindowLongW(native.hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
  if (shown != control.Visible()) ShowWindow(native.hwnd, control.Visible() ? SW_SHOWNA : SW_HIDE);
}

// Stops the native timer when the model's is off. Otherwise it re-arms only when interval or
// Generation() changed: SetTimer with the same id replaces the running timer and restarts its
// count.
void MainWindow::SyncTimer() {
  if (!form_ || !form_hwnd_) return;
  const form::TTimer& timer = form_->Timer1;
  if (!timer.Active()) {
    if (timer_armed_) KillTimer(form_hwnd_, kTimerId);
    timer_armed_ = false;
    return;
  }
  if (timer_armed_ && timer.Interval() == timer_interval_ && timer.Generation() == timer_generation_) {
    return;
  }
  SetTimer(form_hwnd_, kTimerId, timer.Interval(), nullptr);
  timer_armed_ = true;
  timer_interval_ = timer.Interval();
  timer_generation_ = timer.Generation();
}

// Before CreateForm everything is ignored. The timer goes to SyncTimer and a windowed control is
// synced; a painted control only has its rectangle invalidated, so it is drawn at the next
// WM_PAINT.
void MainWindow::Changed(const form::TComponent& component) {
  if (!form_hwnd_ || !form_) return;
  if (&component == &form_->Timer1) {
    SyncTimer();
    return;
  }
  if (const NativeControl* native = FindNative(component)) {
    SyncNativeControl(*native);
    return;
  }
  if (const auto* control = dynamic_cast<const form::TControl*>(&component)) {
    const RECT r = ClientRect(*control);
    InvalidateRect(form_hwnd_, &r, FALSE);
  }
}

void MainWindow::Repaint(const form::TControl* control) {
  if (!form_hwnd_) return;
  RepaintNow(control);
  // The drawing must reach the screen now: the caller goes on working
  // without returning to the message loop. A look at the queue (nothing is
  // taken from it) lets systems that compose windows lazily, such as Wine,
  // show what was drawn.
  GdiFlush();
  MSG peek;
  PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD);
}

// A null control means the whole window: every native control is synced, then the form and all its
// children are redrawn at once. A painted control redraws its rectangle of the form, children
// overlapping it included.
void MainWindow::RepaintNow(const form::TControl* control) {
  if (control == nullptr) {
    for (const NativeControl& native : natives_) SyncNativeControl(native);
    RedrawWindow(form_hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return;
  }
  if (const NativeControl* native = FindNative(*control)) {
    SyncNativeControl(*native);
    RedrawWindow(native->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return;
  }
  const RECT r = ClientRect(*control);
  RedrawWindow(form_hwnd_, &r, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// From now on Pump(true) returns, timer ticks and clicks are ignored, and message boxes and
// dialogs have no owner.
void MainWindow::WindowClosed() { closed_ = true; }

// --- Message boxes and dialogs ------------------------------------------------

int MainWindow::ShowMessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
  // Modal over the application: the form (when it exists) is the owner and
  // is disabled while the box is open; without a form the box is task-modal.
  HWND owner = (form_hwnd_ && !closed_) ? form_hwnd_ : nullptr;
  // The flags are the message-box style as given; without an owner, for example after the window
  // closed, the box is made task-modal.
  UINT style = flags;
  if (!owner) style |= MB_TASKMODAL;
  return MessageBoxW(owner, ToWide(text).c_str(), ToWide(caption).c_str(), style);
}

bool MainWindow::OpenFileDialog(const platform::OpenFileRequest& request, std::string* chosen) {
  // "Description|mask|Description|mask"; a lone mask describes itself.
  std::wstring filter = ToWide(request.filter);
  // A lone mask is doubled, then "|" becomes NUL and two NULs end the list: "*.zip" becomes
  // "*.zip\0*.zip\0\0". An empty filter leaves only the two NULs, which the size check below turns
  // into no filter.
  if (!filter.empty() && filter.find(L'|') == std::wstring::npos) filter = filter + L"|" + filter;
  std::replace(filter.begin(), filter.end(), L'|', L'\0');
  filter.push_back(L'\0');
  filter.push_back(L'\0');

  // The file buffer is 32768 characters; the default name is cut to leave at least one terminating
  // NUL.
  std::vector<wchar_t> file(32768, L'\0');
  const std::wstring initial = ToWide(request.file_name);
  std::copy_n(initial.begin(), std::min(initial.size(), file.size() - 1), file.begin());
  const std::wstring dir = platform::win32::ToWidePath(request.initial_dir);
  const std::wstring title = ToWide(request.title);

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = (form_hwnd_ && !closed_) ? form_hwnd_ : nullptr;
  ofn.lpstrFilter = filter.size() > 2 ? filter.c_str() : nullptr;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = dir.empty() ? nullptr : dir.c_str();
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
  // False when the user cancelled or the dialog failed.
  if (!GetOpenFileNameW(&ofn)) return false;
  *chosen = FromWide(file.data());
  return true;
}

// --- Message loop ---------------------------------------------------------------

form::TButton* MainWindow::ButtonForAccelerator(wchar_t key) const {
  // Looks at visible, enabled buttons in creation order. In each caption, "&&" is skipped and the
  // first other "&" marks the key, compared case-insensitively: "开始更新(&U)" answers to u or U. Only
  // that first marker counts, and an "&" in the last position is never one.
  for (const NativeControl& native : natives_) {
    auto* button = dynamic_cast<form::TButton*>(native.control);
    if (!button || !IsWindowVisible(native.hwnd) || !IsWindowEnabled(native.hwnd)) continue;
    const std::wstring caption = ToWide(button->Caption());
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
      if (caption[i] != L'&') continue;
      if (caption[i + 1] == L'&') {
        ++i;
        continue;
      }
      if (towupper(caption[i + 1]) == towupper(key)) return button;
      break;
    }
  }
  return nullptr;
}

// Returns true when the message was used here and must not be dispatched. Only messages for the
// form or its children count, and only while the form is enabled, which it is not while a box it
// owns is open.
bool MainWindow::PreTranslate(MSG& msg) {
  if (!form_hwnd_ || closed_) return false;
  if (msg.hwnd != form_hwnd_ && !IsChild(form_hwnd_, msg.hwnd)) return false;
  if (!IsWindowEnabled(form_hwnd_)) return false;
  // Alt + the underlined letter of a caption clicks that button.
  if (msg.message == WM_SYSKEYDOWN && (msg.lParam & (1 << 29))) {
    // MapVirtualKeyW gives the key's unshifted character, or 0 when it has none.
    const wchar_t key = static_cast<wchar_t>(MapVirtualKeyW(static_cast<UINT>(msg.wParam), MAPVK_VK_TO_CHAR));
    if (form::TButton* button = key ? ButtonForAccelerator(key) : nullptr) {
      form_->PerformClick(*button);
      return true;
    }
    return false;
  }
  // Enter clicks the focused button; Escape does nothing.
  if (msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
    if (msg.wParam == VK_RETURN) {
      for (const NativeControl& native : natives_) {
        auto* button = dynamic_cast<form::TButton*>(native.control);
        if (button && native.hwnd == GetFocus()) {
          form_->PerformClick(*button);
          break;
        }
      }
    }
    return true;
  }
  // The characters that follow the Enter and Escape keys handled above are swallowed as well, so
  // no control acts on them again.
  if (msg.message == WM_CHAR && (msg.wParam == L'\r' || msg.wParam == 27)) return true;
  // IsDialogMessageW gives Tab and arrow navigation between the controls and reports whether it
  // took the message.
  return IsDialogMessageW(form_hwnd_, &msg) != FALSE;
}

// With wait, it blocks in GetMessageW until closed_ is set or GetMessageW returns WM_QUIT or an
// error. Without wait, it handles what is queued and returns. A WM_QUIT met there is posted again
// so the waiting loop still sees it.
void MainWindow::Pump(bool wait) {
  MSG msg;
  for (;;) {
    if (wait) {
      if (closed_) return;
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got <= 0) {
        closed_ = true;
        return;
      }
    } else if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      return;
    } else if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // leave it for the main loop
      return;
    }
    if (!PreTranslate(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

void MainWindow::ProcessMessages() { Pump(false); }

// Runs until the window is closed, then stops the timer and destroys the form. Clearing form_hwnd_
// makes the destructor and later calls skip the window.
void MainWindow::RunMessageLoop() {
  Pump(true);
  if (form_hwnd_) {
    KillTimer(form_hwnd_, kTimerId);
    DestroyWindow(form_hwnd_);
    form_hwnd_ = nullptr;
  }
}

// --- Window procedures ----------------------------------------------------------

LRESULT CALLBACK MainWindow::ApplicationProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // While CreateWindowExW is still running, GWLP_USERDATA is not yet set and self is null.
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_SETFOCUS:
      // Activating the task-bar button activates the form.
      if (self && self->form_hwnd_ && IsWindowEnabled(self->form_hwnd_)) {
        SetFocus(self->form_hwnd_);
        return 0;
      }
      break;
    case WM_CLOSE:
      // Closing the application window is passed to the form as WM_CLOSE, so it takes the form's
      // close path (PerformClose).
      if (self && self->form_hwnd_) PostMessageW(self->form_hwnd_, WM_CLOSE, 0, 0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

LRESULT CALLBACK MainWindow::FormProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // While the form is being created form_hwnd_ is still null, so its first messages go to the
  // default procedure.
  if (self && self->form_hwnd_ == hwnd) return self->HandleFormMessage(msg, wparam, lparam);
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

LRESULT MainWindow::HandleFormMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills everything
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(form_hwnd_, &ps);
      Paint(dc, ps.rcPaint);
      EndPaint(form_hwnd_, &ps);
      return 0;
    }
    case WM_TIMER:
      if (wparam == kTimerId && form_ && !closed_) {
        form_->PerformTimer();
        // The tick may have changed the timer; syncing here applies that change to the native
        // timer.
        SyncTimer();
      }
      return 0;
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      // The control id is matched against natives_ to find the model button; a click on any other
      // control does nothing.
      if (HIWORD(wparam) == BN_CLICKED && form_ && !closed_) {
        for (const NativeControl& native : natives_) {
          if (native.id != id) continue;
          if (auto* button = dynamic_cast<form::TButton*>(native.control)) form_->PerformClick(*button);
          break;
        }
      }
      return 0;
    }
    case WM_ACTIVATE:
      // The control that had the focus gets it back when the window is
      // active again (after a message box, for example).
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(form_hwnd_, focus)) focus_hwnd_ = focus;
      } else if (focus_hwnd_ && IsWindow(focus_hwnd_) && IsWindowVisible(focus_hwnd_)) {
        SetFocus(focus_hwnd_);
        return 0;
      }
      break;
    case WM_DRAWITEM:
      // Only buttons with a picture are owner-drawn, so every WM_DRAWITEM is for one of them.
      DrawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return TRUE;
    case WM_CLOSE:
      // The close box acts as B_exit.
      if (form_ && !closed_) form_->PerformClose();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(form_hwnd_, msg, wparam, lparam);
}

// --- Painting ------------------------------------------------------------------

RECT MainWindow::ClientRect(const form::TControl& control) const {
  // Adds the offsets of each parent except the topmost, Main_Work, which fills the client area. A
  // label at (8,20) in a group box at (10,50) on Main_Work maps to (18,70); Main_Work itself maps
  // to (0,0).
  int left = control.Bounds().left;
  int top = control.Bounds().top;
  for (const form::TControl* p = control.Parent(); p != nullptr; p = p->Parent()) {
    if (p->Parent() == nullptr) break;  // Main_Work fills the client area
    left += p->Bounds().left;
    top += p->Bounds().top;
  }
  if (control.Parent() == nullptr) {
    left = 0;
    top = 0;
  }
  return RECT{left, top, left + control.Bounds().width, top + control.Bounds().height};
}

// A colour without a system colour is 0xRRGGBB and is split into its three parts for RGB. A value
// outside the switch falls back to the window-text colour.
COLORREF MainWindow::ToColorRef(const form::Color& color) const {
  switch (color.system) {
    case form::Color::System::kBtnFace: return GetSysColor(COLOR_BTNFACE);
    case form::Color::System::kWindowText: return GetSysColor(COLOR_WINDOWTEXT);
    case form::Color::System::k3DDkShadow: return GetSysColor(COLOR_3DDKSHADOW);
    case form::Color::System::kNone:
      return RGB((color.rgb >> 16) & 0xFF, (color.rgb >> 8) & 0xFF, color.rgb & 0xFF);
  }
  return GetSysColor(COLOR_WINDOWTEXT);
}

// Fonts are cached by name, a "|cjk" mark and height. The first CJK sample seen for a key decides
// the face for all later CJK text at that key. Candidates are the named face (with SimSun for 宋体),
// then the listed Chinese faces. Without CJK the first face that exists is taken; with CJK it must
// also cover the sample. When none qualifies, the named face is created anyway.
HFONT MainWindow::FontFor(const std::string& name, int height, const std::wstring& sample) {
  const bool cjk = IsCjk(sample);
  const auto key = std::make_pair(name + (cjk ? "|cjk" : ""), height);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;

  HDC dc = GetDC(nullptr);
  std::vector<std::wstring> faces{ToWide(name)};
  if (name == "宋体") faces.push_back(L"SimSun");
  // Where the named face is missing, or lacks the Chinese characters of the
  // text, a face that has them stands in at the same height.
  for (const wchar_t* face : {L"宋体", L"SimSun", L"NSimSun", L"新宋体", L"Microsoft YaHei",
                              L"微软雅黑", L"WenQuanYi Micro Hei", L"Noto Sans CJK SC",
                              L"AR PL UMing CN"}) {
    faces.emplace_back(face);
  }
  HFONT chosen = nullptr;
  for (const std::wstring& face : faces) {
    if (!FaceExists(dc, face)) continue;
    HFONT font = MakeFont(face, height);
    if (!font) continue;
    if (!cjk || CoversText(dc, font, sample)) {
      chosen = font;
      break;
    }
    DeleteObject(font);
  }
  ReleaseDC(nullptr, dc);
  if (!chosen) chosen = MakeFont(ToWide(name), height);
  fonts_[key] = chosen;
  return chosen;
}

// Double buffering: the whole client area is drawn into a memory bitmap, starting at Main_Work,
// whose panel painting recurses into its children. Only the invalid area is then copied to the
// screen, so nothing flickers.
void MainWindow::Paint(HDC dc, const RECT& area) {
  if (!form_) return;
  RECT client;
  GetClientRect(form_hwnd_, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  if (width <= 0 || height <= 0) return;
  // Everything is drawn into a memory bitmap, then copied in one step.
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ old_bitmap = SelectObject(mem, bitmap);
  FillRect(mem, &client, GetSysColorBrush(COLOR_BTNFACE));
  PaintControl(mem, form_->Main_Work);
  BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, mem, area.left,
         area.top, SRCCOPY);
  SelectObject(mem, old_bitmap);
  DeleteObject(bitmap);
  DeleteDC(mem);
}

// Graphic controls (pictures, labels) of `parent` first, in creation order,
// then the painted windowed ones (group frames, panels) above them.
void MainWindow::PaintChildren(HDC dc, const form::TControl* parent) {
  // Controls() is in creation order, so a later label or picture is drawn over an earlier one.
  for (const form::TControl* control : form_->Controls()) {
    if (control->Parent() != parent || !control->Visible()) continue;
    if (control->Kind() == form::ControlKind::kImage || control->Kind() == form::ControlKind::kLabel) {
      PaintControl(dc, *control);
    }
  }
  for (const form::TControl* control : form_->Controls()) {
    if (control->Parent() != parent || !control->Visible()) continue;
    if (control->Kind() == form::ControlKind::kGroupBox || control->Kind() == form::ControlKind::kPanel) {
      PaintControl(dc, *control);
    }
  }
}

void MainWindow::PaintControl(HDC dc, const form::TControl& control) {
  RECT r = ClientRect(control);
  switch (control.Kind()) {
    case form::ControlKind::kPanel: {
      const auto& panel = static_cast<const form::TPanel&>(control);
      FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
      PaintChildren(dc, &control);
      // The bevel is drawn after the children so they cannot cover it.
      DrawEdge(dc, &r, panel.Lowered() ? BDR_SUNKENOUTER : BDR_RAISEDOUTER, BF_RECT);
      break;
    }
    case form::ControlKind::kGroupBox: {
      FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
      // The frame starts half a line of the form's font below the top, as a
      // group box without caption draws it.
      HGDIOBJ old = SelectObject(dc, control_font_ ? control_font_ : GetStockObject(DEFAULT_GUI_FONT));
      TEXTMETRICW tm{};
      GetTextMetricsW(dc, &tm);
      SelectObject(dc, old);
      // With a font 13 pixels high the frame starts 13/2-1 = 5 pixels below the top. The light
      // frame, shifted one pixel right and down under the dark one, gives the etched line.
      RECT frame{r.left, r.top + tm.tmHeight / 2 - 1, r.right, r.bottom};
      RECT light{frame.left + 1, frame.top + 1, frame.right, frame.bottom};
      FrameRect(dc, &light, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
      RECT dark{frame.left, frame.top, frame.right - 1, frame.bottom - 1};
      FrameRect(dc, &dark, GetSysColorBrush(COLOR_BTNSHADOW));
      PaintChildren(dc, &control);
      break;
    }
    case form::ControlKind::kImage: {
      const auto& image = static_cast<const form::TImage&>(control);
      auto it = pictures_.find(image.Picture());
      // An unknown picture name or a missing picture draws nothing.
      if (it == pictures_.end() || !it->second) break;
      const int saved = SaveDC(dc);
      // Clipping keeps a picture larger than its control inside the control's bounds.
      IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
      it->second->Draw(dc, r.left, r.top);
      RestoreDC(dc, saved);
      break;
    }
    case form::ControlKind::kLabel:
      PaintLabel(dc, static_cast<const form::TLabel&>(control));
      break;
    default:
      break;  // windowed controls draw themselves
  }
}

// A label with an empty caption draws nothing. Otherwise the caption is the font sample, is
// wrapped at word breaks within the bounds and clipped to them, is drawn on the painted
// background, and shows "&" literally because of DT_NOPREFIX.
void MainWindow::PaintLabel(HDC dc, const form::TLabel& label) {
  const std::wstring text = ToWide(label.Caption());
  if (text.empty()) return;
  RECT r = ClientRect(label);
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  SelectObject(dc, FontFor(label.LabelFont().name, label.LabelFont().height, text));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ToColorRef(label.FontColor()));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  RestoreDC(dc, saved);
}

// Finds the model button by its handle. Focus adds a black outline and narrows the face by one
// pixel. A pushed button gets a flat shadow frame and its contents shift one pixel right and down;
// otherwise it gets the raised push-button frame.
void MainWindow::DrawButton(const DRAWITEMSTRUCT& item) {
  const NativeControl* native = nullptr;
  for (const NativeControl& n : natives_) {
    if (n.hwnd == item.hwndItem) native = &n;
  }
  if (!native) return;
  const auto& button = static_cast<const form::TButton&>(*native->control);
  HDC dc = item.hDC;
  RECT r = item.rcItem;
  const bool pushed = (item.itemState & ODS_SELECTED) != 0;
  const bool focused = (item.itemState & ODS_FOCUS) != 0;

  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  if (focused) {
    // The focused button has the default button's dark outline.
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    InflateRect(&r, -1, -1);
  }
  if (pushed) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
  } else {
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH);
  }

  // Picture and caption centred together, the picture on the left.
  HBITMAP glyph = nullptr;
  if (auto it = glyphs_.find(button.Glyph()); it != glyphs_.end()) glyph = it->second;
  BITMAP glyph_info{};
  if (glyph) GetObjectW(glyph, sizeof(glyph_info), &glyph_info);
  const std::wstring caption = ToWide(button.Caption());
  HGDIOBJ old_font = SelectObject(dc, control_font_ ? control_font_ : GetStockObject(DEFAULT_GUI_FONT));
  RECT text_size{0, 0, 0, 0};
  DrawTextW(dc, caption.c_str(), -1, &text_size, DT_CALCRECT | DT_SINGLELINE);
  const int text_w = text_size.right - text_size.left;
  const int text_h = text_size.bottom - text_size.top;
  const int glyph_w = glyph ? glyph_info.bmWidth : 0;
  const int glyph_h = glyph ? glyph_info.bmHeight : 0;
  // Picture, gap (only when there are both a picture and text) and caption are centred as one
  // block. A button 75 wide with a 16-pixel picture and 40 pixels of text gives total 60 and x =
  // left + (75-60+1)/2 = left + 8.
  const int total = glyph_w + (glyph && text_w > 0 ? kGlyphSpacing : 0) + text_w;
  const RECT& outer = item.rcItem;
  const int shift = pushed ? 1 : 0;
  int x = outer.left + (outer.right - outer.left - total + 1) / 2 + shift;
  const int mid = (outer.top + outer.bottom) / 2 + shift;
  if (glyph) {
    DrawGlyph(dc, glyph, x, mid - glyph_h / 2);
    x += glyph_w + kGlyphSpacing;
  }
  RECT text_rect{x, mid - text_h / 2, x + text_w, mid - text_h / 2 + text_h};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor((item.itemState & ODS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  // Without DT_NOPREFIX, DrawTextW draws a single "&" as an underline under the next character, so
  // the accelerator letter shows.
  DrawTextW(dc, caption.c_str(), -1, &text_rect, DT_SINGLELINE | DT_LEFT | DT_VCENTER);
  SelectObject(dc, old_font);
  if (focused) {
    RECT focus = item.rcItem;
    // The focus rectangle sits 4 pixels inside the button's edge.
    InflateRect(&focus, -4, -4);
    DrawFocusRect(dc, &focus);
  }
}

}  // namespace vsu::frontend::win32
