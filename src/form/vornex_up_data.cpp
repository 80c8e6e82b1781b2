// The window's model: layout, FormCreate and FormShow, the timer's automatic
// start, the dispatcher, the completion step and the common error display.
#include "form/vornex_up_data.h"

#include <stdexcept>

#include "base/date_format.h"
#include "form/messages.h"

namespace vsu::form {
namespace {

using S = Color::System;

// The unsigned cast leaves bytes above 0x7F, such as those of UTF-8 characters, untouched. Every
// control byte and the blank counts as space.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlankOrControl(s[b])) ++b;
  while (e > b && IsBlankOrControl(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

// A "." is added when the last byte sorts after ".": "File not found" becomes "File not found.".
// "Done." and "Failed!" stay as they are, since '!' comes before '.'. An empty message stays
// empty.
std::string DisplayedErrorText(const std::string& message) {
  // In UTF-8 every byte of a multi-byte character is above 0x7F, so the
  // last byte alone tells whether the last character sorts after ".".
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    return message + ".";
  }
  return message;
}

std::string ApplicationDirectory(const std::string& executable_path) {
  // Both '\' and '/' separate directories. The result keeps the trailing separator, so
  // "dir\prog.exe" gives "dir\".
  const size_t slash = executable_path.find_last_of("\\/");
  if (slash == std::string::npos) {
    throw std::runtime_error("The executable's path has no directory: " + executable_path);
  }
  std::string dir = Trim(executable_path.substr(0, slash + 1));
  if (dir.empty()) throw std::runtime_error("The executable's directory is empty");
  return dir;
}

TF_VornexUpData::TF_VornexUpData(platform::Platform& platform, WindowHost& host,
                                 std::vector<std::string> params)
    : Main_Work("Main_Work", nullptr, {0, 0, 611, 331}, true),
      Image10("Image10", &Main_Work, {16, 16, 121, 257}, "side", false),
      Label1("Label1", &Main_Work, {160, 16, 425, 17}, "欢迎使用澜拓升级程序SwiftRenew", kClNavy),
      Label2("Label2", &Main_Work, {160, 48, 445, 25},
             "澜拓升级程序会自动安装并更新以下文件。", kClNavy),
      Image11("Image11", &Main_Work, {456, 16, 137, 25}, "logo", true),
      Label3("Label3", &Main_Work, {160, 244, 423, 37},
             "*在程序更新过程中，可能需要您耐心的等侯，如果更新进度一直在变化，"
             "请不要直接退出或强行退出，这样有可能对软件造成损坏，数据丢失。",
             kClMaroon),
      GroupBox1("GroupBox1", &Main_Work, {176, 72, 393, 161}),
      Label4("Label4", &GroupBox1, {24, 24, 65, 17}, "更新文件：", kClNavy),
      L_update("L_update", &GroupBox1, {88, 24, 281, 17}, "", Color::Sys(S::k3DDkShadow)),
      Label5("Label5", &GroupBox1, {24, 48, 65, 17}, "更新进度：", kClNavy),
      P_num("P_num", &GroupBox1, {24, 72, 345, 17}),
      Label6("Label6", &GroupBox1, {24, 98, 89, 17}, "更新总进度：", kClNavy),
      P_Cnum("P_Cnum", &GroupBox1, {24, 120, 345, 17}),
      Panel1("Panel1", &Main_Work, {16, 285, 577, 2}, true),
      B_starup("B_starup", &Main_Work, {264, 296, 105, 25}, "开始更新(&U)"),
      B_exit("B_exit", &Main_Work, {375, 296, 82, 25}, "退出(&Q)"),
      B_soft("B_soft", &Main_Work, {16, 296, 41, 25}, "soft"),
      B_data("B_data", &Main_Work, {56, 296, 41, 25}, "data"),
      B_jxc("B_jxc", &Main_Work, {96, 296, 41, 25}, "jxc"),
      B_elc("B_elc", &Main_Work, {136, 296, 41, 25}, "elc"),
      ListBox_Table("ListBox_Table", &Main_Work, {64, 32, 121, 193}),
      ListBox_field("ListBox_field", &Main_Work, {288, 8, 121, 209}),
      ListBox1("ListBox1", &Main_Work, {432, 64, 121, 97}),
      B_ass("B_ass", &Main_Work, {177, 296, 41, 25}, "Ass"),
      Timer1("Timer1"),
      OpenDialog1("OpenDialog1", &host),
      platform_(platform),
      host_(host),
      params_(std::move(params)) {
  // Creation order on Main_Work (labels and pictures are drawn in it).
  controls_ = {&Main_Work, &Image10, &Label1,   &Label2,        &Image11,       &Label3,
               &GroupBox1, &Label4,  &Label5,   &Label6,        &L_update,      &P_num,
               &P_Cnum,    &Panel1,  &B_starup, &B_exit,        &B_soft,        &B_data,
               &B_jxc,     &B_elc,   &ListBox_Table, &ListBox_field, &ListBox1, &B_ass};
  B_starup.SetGlyph("arrow");
  B_exit.SetGlyph("door");
  B_exit.SetHint("退出澜拓电气资讯。（热键Ctrl+Q）");
  // These buttons start hidden; FormShow shows them only in manual mode.
  for (TButton* b : HiddenButtons()) b->SetVisible(false);
  ListBox_Table.SetVisible(false);
  ListBox_field.SetVisible(false);
  ListBox1.SetVisible(false);
  // Only these two buttons get a non-zero Tag; every other control keeps 0.
  B_jxc.SetTag(1);
  B_elc.SetTag(2);
  OpenDialog1.FileName = "users.mdb";
  OpenDialog1.Filter = "*.mdb";

  // The handlers capture `this`. The form owns the buttons and the timer, so they never outlive
  // it.
  B_starup.OnClick = [this](TComponent& sender) { B_starupClick(sender); };
  B_exit.OnClick = [this](TComponent& sender) { B_exitClick(sender); };
  Timer1.OnTimer = [this](TComponent& sender) { Timer1Timer(sender); };

  // Observers are attached only now, so the constructor's earlier SetVisible and SetTag calls
  // notify nobody. The timer's arming below is reported.
  for (TControl* c : controls_) c->SetObserver(&host_);
  Timer1.SetObserver(&host_);
  OpenDialog1.SetObserver(&host_);
  // The start timer is armed with the window: 20 ms, enabled.
  Timer1.SetInterval(20);
  // Enabled is already true by default, so this call changes nothing. Only the interval change
  // above increments Generation.
  Timer1.SetEnabled(true);
}

TF_VornexUpData::~TF_VornexUpData() = default;

// Indexes start at 1 and run to 4; any other index gets a static empty string, so the returned
// reference stays valid. This relies on args_ holding at least four entries.
const std::string& TF_VornexUpData::Arg(int index) const {
  static const std::string kEmpty;
  if (index < 1 || index > 4) return kEmpty;
  return args_[index - 1];
}

int TF_VornexUpData::ShowMessageBox(const std::string& text, const std::string& caption,
                                uint32_t flags) {
  return host_.ShowMessageBox(text, caption, flags);
}

void TF_VornexUpData::Repaint() const { host_.Repaint(nullptr); }

void TF_VornexUpData::ProcessMessages() { host_.ProcessMessages(); }

bool TF_VornexUpData::FormCreate() {
  platform_.Sleep(100);
  try {
    // Switches the process-wide date format to '-' and "yyyy-mm-dd" before any date is read or
    // written.
    DateFormat dates = ProcessDateFormat();
    dates.date_separator = '-';
    dates.short_date_format = "yyyy-mm-dd";
    SetProcessDateFormat(dates);
    app_dir_ = ApplicationDirectory(platform_.ExecutablePath());
    for (size_t i = 0; i < args_.size(); ++i) {
      // params_[0] is skipped and missing parameters become "". For example, {prog, "V4Data", "x"}
      // gives "V4Data", "x", "", "".
      args_[i] = i + 1 < params_.size() ? params_[i + 1] : std::string();
    }
    settings_ = std::make_unique<SettingsFile>(platform_, app_dir_ + text::kSettingsFileName);
  } catch (const std::exception&) {
    ShowMessageBox(text::kMessage9101, text::kCaptionUpdateError, platform::kMbIconError);
    Close();
    return false;
  }
  return true;
}

void TF_VornexUpData::FormShow() {
  // A missing key reads as "".
  const std::string load_int = settings_->ReadString(text::kSectionOpenItem, text::kKeyLoadInt, "");
  // Only the exact value "73" selects manual mode: the hidden buttons appear and the keyword check
  // is skipped.
  if (load_int == text::kManualModeValue) {
    manual_mode_ = true;
    for (TButton* b : HiddenButtons()) b->SetVisible(true);
    return;
  }
  const std::string& keyword = Arg(1);
  // This is a substring search of the comma-joined list, so a fragment such as "V4" also passes
  // here. B_starupClick compares whole keywords only.
  if (keyword.empty() || std::string(text::kKeywordList).find(keyword) == std::string::npos) {
    ShowMessageBox(text::kMessage9102, text::kCaptionUpdateError, platform::kMbIconError);
    Close();
  }
}

void TF_VornexUpData::Timer1Timer(TComponent& /*sender*/) {
  // Stops the timer before the long update starts, so no second tick arrives while it runs, even
  // if it pumps messages.
  Timer1.SetInterval(0);
  B_starup.Click();
}

void TF_VornexUpData::B_starupClick(TComponent& /*sender*/) {
  // Also stops the timer when the button is clicked by hand before the first tick.
  Timer1.SetInterval(0);
  const std::string& keyword = Arg(1);
  // Every comparison is made; a match runs its update kind to its end first.
  if (keyword == text::kKeywordSoft) B_soft.Click();
  if (keyword == text::kKeywordData) B_data.Click();
  if (keyword == text::kKeywordJxc) B_jxc.Click();
  if (keyword == text::kKeywordElc) B_elc.Click();
  if (keyword == text::kKeywordAss) B_ass.Click();
}

void TF_VornexUpData::B_exitClick(TComponent& /*sender*/) { Close(); }

void TF_VornexUpData::closeOK() {
  ShowMessageBox(text::kMessageUpdateOk, text::kCaptionUpdateOk, platform::kMbIconInformation);
  // The four arguments are joined with single blanks, whether or not they are empty: with only
  // Arg(1) = "V4Data" this gives "V4Data" followed by three blanks.
  const std::string parameters = Arg(1) + " " + Arg(2) + " " + Arg(3) + " " + Arg(4);
  // The result is not examined: the window closes all the same.
  platform_.StartProgram(host_.NativeHandle(), "open", app_dir_ + text::kMainProgram,
                         parameters, app_dir_, platform::kSwShowNormal);
  Close();
}

void TF_VornexUpData::Close() {
  // Only the first call tells the host. The flag also makes every Perform method ignore later
  // events.
  if (closed_) return;
  closed_ = true;
  host_.WindowClosed();
}

void TF_VornexUpData::RunEvent(const std::function<void()>& handler) {
  try {
    // Any exception from a handler ends here in a message box instead of leaving the event.
    // Anything not derived from std::exception shows as "Unknown error.".
    handler();
  } catch (const std::exception& error) {
    ShowEventError(error);
  } catch (...) {
    ShowEventError(std::runtime_error("Unknown error"));
  }
}

void TF_VornexUpData::ShowEventError(const std::exception& error) {
  // The box is captioned with the application title, not the window title.
  ShowMessageBox(DisplayedErrorText(error.what()), text::kApplicationTitle, platform::kMbIconError);
}

void TF_VornexUpData::PerformClick(TButton& button) {
  // Clicks that arrive after Close, such as queued ones, are dropped.
  if (closed_) return;
  RunEvent([&button] { button.Click(); });
}

void TF_VornexUpData::PerformTimer() {
  if (closed_) return;
  RunEvent([this] { Timer1.Tick(); });
}

void TF_VornexUpData::PerformClose() {
  if (closed_) return;
  // A close request takes the same path as the exit button's click, so it ends in Close.
  RunEvent([this] { B_exit.Click(); });
}

}  // namespace vsu::form
