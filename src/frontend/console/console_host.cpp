// The console front end; see console_host.h.
#include "frontend/console/console_host.h"

#include <unistd.h>

#include <algorithm>

#include "app/application.h"
#include "base/ascii.h"
#include "form/messages.h"
#include "form/vornex_up_data.h"

namespace vsu::frontend::console {
namespace {

using platform::kIdAbort;
using platform::kIdCancel;
using platform::kIdIgnore;
using platform::kIdNo;
using platform::kIdOk;
using platform::kIdRetry;
using platform::kIdYes;

// One answer of a console message box: the word the user may type (or its first letter) and the
// dialog result id returned for it.
struct Choice {
  const char* word;
  int id;
};

// Maps the button-type bits of the flags to the answers offered, in button order. A type not
// listed here, plain OK included, offers only "ok". ShowMessageBox takes the first entry as the
// answer to an empty line.
std::vector<Choice> ChoicesFor(uint32_t flags) {
  switch (flags & platform::kMbTypeMask) {
    case platform::kMbOkCancel: return {{"ok", kIdOk}, {"cancel", kIdCancel}};
    case platform::kMbAbortRetryIgnore:
      return {{"abort", kIdAbort}, {"retry", kIdRetry}, {"ignore", kIdIgnore}};
    case platform::kMbYesNoCancel: return {{"yes", kIdYes}, {"no", kIdNo}, {"cancel", kIdCancel}};
    case platform::kMbYesNo: return {{"yes", kIdYes}, {"no", kIdNo}};
    case platform::kMbRetryCancel: return {{"retry", kIdRetry}, {"cancel", kIdCancel}};
    default: return {{"ok", kIdOk}};
  }
}

// The answer of a box closed without a choice: Cancel, else No, else the
// first button.
int ClosedAnswer(const std::vector<Choice>& choices) {
  // Cancel is looked for first, so a yes/no/cancel box closed at the end of input answers Cancel
  // and not No.
  for (const Choice& c : choices) {
    if (c.id == kIdCancel) return c.id;
  }
  for (const Choice& c : choices) {
    if (c.id == kIdNo) return c.id;
  }
  // ChoicesFor returns at least one entry for every flag value, so front() has an element here.
  return choices.front().id;
}

// The tag printed before the caption, taken from the icon bits of the flags; no recognised icon
// bits give "message".
const char* IconName(uint32_t flags) {
  switch (flags & platform::kMbIconMask) {
    case platform::kMbIconError: return "error";
    case platform::kMbIconQuestion: return "question";
    case platform::kMbIconWarning: return "warning";
    case platform::kMbIconInformation: return "information";
    default: return "message";
  }
}

// Strips bytes at or below the space (blanks and control characters) from both ends. The cast to
// unsigned char keeps UTF-8 bytes, all above 0x7F, from ever counting as blanks.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Message texts use CR as line break; the terminal wants LF.
std::string TerminalText(const std::string& text) {
  // Each CR or CRLF becomes one LF, so "a\r\nb\rc" turns into "a\nb\nc". Trailing LFs are dropped
  // because Print adds its own.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // Skipping the LF of a CRLF pair keeps that pair from printing an empty line.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A caption without its accelerator marker: "开始更新(&U)" -> "开始更新(U)".
std::string PlainCaption(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    // A single "&" is dropped and the first "&" of "&&" is kept. For "A&&B": i=1 keeps "&" because
    // "&" follows, i=2 drops "&" because "B" follows, giving "A&B". A trailing "&" is kept.
    if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] != '&') continue;
    out += caption[i];
  }
  return out;
}

// A 20-cell text bar filled in proportion to position/max. The product is taken in 64 bits before
// dividing: position 37 with max 100 gives 37*20/100 = 7 "#" and 13 blanks. A max of 0 or less
// gives an empty bar.
std::string Bar(int position, int max) {
  constexpr int kWidth = 20;
  const int filled = max > 0 ? static_cast<int>(static_cast<long long>(position) * kWidth / max) : 0;
  return "[" + std::string(static_cast<size_t>(filled), '#') +
         std::string(static_cast<size_t>(kWidth - filled), ' ') + "]";
}

}  // namespace

// Input is echoed only when it is not a terminal (piped or scripted), where the typed text would
// otherwise not appear in the output. The LineReader reads the descriptor but does not own it.
ConsoleHost::ConsoleHost(platform::Platform& platform, int input_fd, std::FILE* output)
    : platform_(platform), input_(input_fd), output_(output), echo_input_(!::isatty(input_fd)) {}

LineReader::Result ConsoleHost::ReadInput(int timeout_ms, std::string* line) {
  const LineReader::Result result = input_.ReadLine(timeout_ms, line);
  if (echo_input_ && result == LineReader::Result::kLine) Print(*line);
  return result;
}

// Writes the text and a newline, then flushes, so everything printed is visible before the program
// blocks waiting for input.
void ConsoleHost::Print(const std::string& text) {
  std::fputs(text.c_str(), output_);
  std::fputc('\n', output_);
  std::fflush(output_);
}

// Prints the icon tag with the caption, then the text, then prompts until an answer matches.
// Answers are trimmed and lowercased and match a whole word or its first letter, tried in button
// order: "Y" becomes "y" and matches "yes". An empty line picks the first button; the end of input
// gives ClosedAnswer.
int ConsoleHost::ShowMessageBox(const std::string& text, const std::string& caption,
                                uint32_t flags) {
  const std::vector<Choice> choices = ChoicesFor(flags);
  Print("[" + std::string(IconName(flags)) + "] " + caption);
  Print(TerminalText(text));
  std::string prompt;
  // Builds the prompt from the answer words, for example "yes/no/cancel".
  for (const Choice& c : choices) prompt += (prompt.empty() ? "" : "/") + std::string(c.word);
  while (true) {
    std::fputs(("(" + prompt + ")> ").c_str(), output_);
    std::fflush(output_);
    std::string line;
    // With no time limit the reader returns only a line or the end; at the end, the empty Print
    // finishes the prompt line.
    if (ReadInput(-1, &line) != LineReader::Result::kLine) {
      Print("");
      return ClosedAnswer(choices);
    }
    const std::string answer = AsciiLower(Trim(line));
    if (answer.empty()) return choices.front().id;
    for (const Choice& c : choices) {
      if (answer == c.word || (answer.size() == 1 && answer[0] == c.word[0])) return c.id;
    }
    Print("Answer one of: " + prompt);
  }
}

// Reads a path. An empty line falls back to request.file_name, and when that is empty too the
// dialog counts as cancelled. A path not starting with "/" or "\" is joined to initial_dir, or to
// the current directory when that is empty: "data.zip" with initial_dir "/opt/up" gives
// "/opt/up/data.zip".
bool ConsoleHost::OpenFileDialog(const platform::OpenFileRequest& request, std::string* chosen) {
  Print("[open file] " + (request.title.empty() ? std::string("Open") : request.title) +
        " (" + request.filter + "), default " + request.file_name);
  std::fputs("path> ", output_);
  std::fflush(output_);
  std::string line;
  if (ReadInput(-1, &line) != LineReader::Result::kLine) {
    Print("");
    return false;
  }
  std::string path = Trim(line);
  if (path.empty()) path = request.file_name;
  if (path.empty()) return false;
  if (path.front() != '/' && path.front() != '\\') {
    std::string dir = request.initial_dir.empty() ? platform_.CurrentDirectory() : request.initial_dir;
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
    path = dir + path;
  }
  *chosen = path;
  return true;
}

// Only timer changes need action here; other controls reach the output through the status line on
// the next repaint. Each timer change restarts the count, so the next tick is due one Interval
// after this moment.
void ConsoleHost::Changed(const form::TComponent& component) {
  // The window's timer reports itself while the window is still being
  // made, before form_ is known.
  if (const auto* timer = dynamic_cast<const form::TTimer*>(&component)) {
    timer_generation_ = timer->Generation();
    timer_armed_at_ = platform_.TickCount();
  }
}

// The changed control is ignored: the whole status line is rebuilt, and nothing prints before
// DrawWindow has shown the window.
void ConsoleHost::Repaint(const form::TControl* /*control*/) {
  if (window_shown_) DrawStatusIfChanged();
}

void ConsoleHost::WindowClosed() {
  if (window_shown_) Print("[window closed]");
}

// One line with the current item, the first bar with its position and "%", and the second bar with
// position/max, for example "…[####                ] 20% | …[##        ] 3/10".
std::string ConsoleHost::StatusLine() const {
  const form::TF_VornexUpData& f = *form_;
  return f.Label4.Caption() + f.L_update.Caption() + " | " + f.Label5.Caption() +
         Bar(f.P_num.Position(), f.P_num.Max()) + " " + std::to_string(f.P_num.Position()) +
         "% | " + f.Label6.Caption() + Bar(f.P_Cnum.Position(), f.P_Cnum.Max()) + " " +
         std::to_string(f.P_Cnum.Position()) + "/" + std::to_string(f.P_Cnum.Max());
}

// Prints only when the text differs from the last line printed, so repeated repaints without a
// change print nothing.
void ConsoleHost::DrawStatusIfChanged() {
  std::string status = StatusLine();
  if (status == last_status_) return;
  last_status_ = status;
  Print(status);
}

// "start, exit", then the lowercased caption of each hidden button that is visible, in
// HiddenButtons order.
std::string ConsoleHost::CommandList() const {
  std::string out = "start, exit";
  const form::TF_VornexUpData& form = *form_;
  for (const form::TButton* b : form.HiddenButtons()) {
    if (b->Visible()) out += ", " + AsciiLower(b->Caption());
  }
  return out;
}

// Storing the printed status in last_status_ keeps the message loop's first DrawStatusIfChanged
// from printing it again. Setting window_shown_ turns on the output of Repaint and WindowClosed.
void ConsoleHost::DrawWindow() {
  const form::TF_VornexUpData& f = *form_;
  Print("==== " + std::string(form::text::kWindowTitle) + " ====");
  Print(f.Label1.Caption());
  Print(f.Label2.Caption());
  last_status_ = StatusLine();
  Print(last_status_);
  Print(f.Label3.Caption());
  Print("[" + PlainCaption(f.B_starup.Caption()) + "] [" + PlainCaption(f.B_exit.Caption()) + "]");
  window_shown_ = true;
}

// Commands are trimmed and compared in lower case, and "quit" is taken as "exit". A hidden button
// answers to its lowercased caption only while visible. An empty line is ignored; anything else
// prints the command list.
void ConsoleHost::Command(const std::string& line) {
  form::TF_VornexUpData& f = *form_;
  const std::string command = AsciiLower(Trim(line));
  if (command.empty()) return;
  if (command == "start") {
    f.PerformClick(f.B_starup);
    return;
  }
  if (command == "exit" || command == "quit") {
    f.PerformClick(f.B_exit);
    return;
  }
  for (form::TButton* b : f.HiddenButtons()) {
    if (b->Visible() && command == AsciiLower(b->Caption())) {
      f.PerformClick(*b);
      return;
    }
  }
  Print("Commands: " + CommandList());
}

// Runs until the window closes. A due tick runs first and restarts the pass; otherwise the wait is
// the time left until the tick, or no limit when the timer is off. The prompt is printed only for
// a wait without limit, and only once, so timed waits do not repeat it.
void ConsoleHost::MessageLoop() {
  form::TF_VornexUpData& f = *form_;
  bool prompted = false;
  while (!f.Closed()) {
    int wait = -1;
    if (f.Timer1.Active()) {
      const uint64_t due = timer_armed_at_ + f.Timer1.Interval();
      const uint64_t now = platform_.TickCount();
      if (now >= due) {
        timer_armed_at_ = now;  // a periodic timer waits one more interval
        f.PerformTimer();
        // A tick may print (status, message boxes), so the prompt is printed again afterwards.
        prompted = false;
        continue;
      }
      // Milliseconds until the tick is due; a kTimeout result goes back to the top of the loop,
      // which runs the tick.
      wait = static_cast<int>(due - now);
    }
    DrawStatusIfChanged();
    if (wait < 0 && !prompted) {
      std::fputs(("(" + CommandList() + ")> ").c_str(), output_);
      std::fflush(output_);
      prompted = true;
    }
    std::string line;
    switch (ReadInput(wait, &line)) {
      case LineReader::Result::kTimeout:
        break;
      case LineReader::Result::kEnd:
        // The end of input acts as the close box; the empty Print first finishes an open prompt
        // line.
        if (prompted) Print("");
        f.PerformClose();
        break;
      case LineReader::Result::kLine:
        prompted = false;
        Command(line);
        break;
    }
  }
}

int ConsoleHost::Run(const std::vector<std::string>& params) {
  app::Application application(platform_, *this, params);
  const bool started = application.Start();
  // form_ is set even when start-up failed, because the form's members are read through it from
  // here on.
  form_ = &application.Form();
  timer_generation_ = form_->Timer1.Generation();
  if (!started) return application.ExitCode();
  DrawWindow();
  application.Show();
  MessageLoop();
  // The form is reached through the local application, which ends on return, so the pointer is
  // cleared.
  form_ = nullptr;
  return application.ExitCode();
}

}  // namespace vsu::frontend::console
