// The console front end: renders the window's model as text and feeds it
// the user's commands, on the same core as the Win32 window.
//
// Output: the window's texts once when it is shown, then a status line
// (current item, both progress bars) each time the core repaints and
// something changed. Message boxes print their caption and text and read
// the answer from the input (see ShowMessageBox); the open-file dialog asks
// for a path. At idle the console waits for a command: "start", "exit",
// and, while the hidden buttons are visible (manual mode), "soft", "data",
// "jxc", "elc", "ass". The end of the input at idle acts as B_exit.
//
// The window's timer runs here: a tick is due Interval milliseconds after
// the timer was (re)armed and runs while the console waits for input.
// Message pumping during an update kind does nothing: input is read only
// at idle and by message boxes and dialogs, so an answer typed ahead is
// never taken for a command.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "form/window_host.h"
#include "frontend/console/line_reader.h"
#include "platform/platform.h"

namespace vsu::form {
class TF_VornexUpData;
}

namespace vsu::frontend::console {

class ConsoleHost : public form::WindowHost {
 public:
  ConsoleHost(platform::Platform& platform, int input_fd, std::FILE* output);

  // Runs the program: start-up, the window, the message loop. Returns the
  // process's exit code.
  int Run(const std::vector<std::string>& params);

  // UserInterface
  int ShowMessageBox(const std::string& text, const std::string& caption,
                     uint32_t flags) override;
  bool OpenFileDialog(const platform::OpenFileRequest& request, std::string* chosen) override;
  void ProcessMessages() override {}
  // ComponentObserver
  void Changed(const form::TComponent& component) override;
  void Repaint(const form::TControl* control) override;
  // WindowHost
  void WindowClosed() override;

 private:
  void DrawWindow();
  void DrawStatusIfChanged();
  std::string StatusLine() const;
  std::string CommandList() const;
  void MessageLoop();
  // Handles one command line at idle.
  void Command(const std::string& line);
  void Print(const std::string& text);
  // Reads one line of input; echoes it when the input is not a terminal,
  // so a transcript shows the answers.
  LineReader::Result ReadInput(int timeout_ms, std::string* line);

  platform::Platform& platform_;
  LineReader input_;
  std::FILE* output_;
  form::TF_VornexUpData* form_ = nullptr;
  std::string last_status_;
  uint64_t timer_generation_ = 0;
  uint64_t timer_armed_at_ = 0;
  bool window_shown_ = false;
  bool echo_input_ = false;
};

}  // namespace vsu::frontend::console
