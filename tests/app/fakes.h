// A scripted front end and an in-memory platform for driving the core in
// tests: every message box, repaint, started program and sleep is recorded;
// message-box answers come from a script.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "form/window_host.h"
#include "platform/platform.h"
#include "platform/private_profile.h"

namespace vsu::testing {

// One recorded ShowMessageBox call, holding the text, caption and flag bits exactly as the core
// passed them, so tests can compare the flags as plain numbers such as 16 or 64.
struct ShownBox {
  std::string text;
  std::string caption;
  uint32_t flags;
};

// Front end that records instead of drawing: each box, repaint, change notice and close is stored
// or counted, and replies come from the answer queues, so a test fills the queues before the
// action that asks.
class ScriptedHost : public form::WindowHost {
 public:
  std::vector<ShownBox> boxes;
  std::deque<int> answers;  // next answers; empty: kIdOk
  // Runs while a box is open (a nested message loop's events).
  std::function<void()> during_box;
  std::deque<std::string> dialog_answers;  // "" cancels
  // Counts Repaint calls for a single control and for the whole window alike, since the argument
  // is ignored.
  int repaints = 0;
  int closed = 0;
  std::vector<std::string> changes;  // names of changed components

  // Records the box first, then runs during_box, then answers. during_box is moved out and cleared
  // before it runs, so a box opened from inside the callback is recorded without running it again.
  // A callback that sets a new during_box keeps it for the next box. Queued answers are used in
  // order, and kIdOk is returned once they run out.
  int ShowMessageBox(const std::string& text, const std::string& caption,
                     uint32_t flags) override {
    boxes.push_back({text, caption, flags});
    if (during_box) {
      auto run = std::move(during_box);
      during_box = nullptr;
      run();
    }
    if (answers.empty()) return platform::kIdOk;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  // Takes one answer per call and ignores the request. An empty queue and an empty answer both
  // return false and leave *chosen untouched; any other answer is written whole.
  bool OpenFileDialog(const platform::OpenFileRequest&, std::string* chosen) override {
    if (dialog_answers.empty()) return false;
    const std::string answer = dialog_answers.front();
    dialog_answers.pop_front();
    if (answer.empty()) return false;
    *chosen = answer;
    return true;
  }
  // Does nothing, so core code that pumps messages during long work runs straight through.
  void ProcessMessages() override {}
  void Changed(const form::TComponent& c) override { changes.push_back(c.Name()); }
  void Repaint(const form::TControl*) override { ++repaints; }
  void WindowClosed() override { ++closed; }
  // A fixed nonzero handle lets tests check that the window's handle is passed on, for example as
  // StartedProgram.owner.
  uintptr_t NativeHandle() override { return 0x1234; }
};

// The arguments of one StartProgram call, stored exactly as passed.
struct StartedProgram {
  uintptr_t owner;
  std::string operation, file, parameters, directory;
  int show;
};

// Files live in a map (path -> bytes); settings files use the real
// private-profile text rules on those bytes (UTF-8 standing in for GBK).
class FakePlatform : public platform::Platform {
 public:
  // The core derives its application directory from this path; setting it empty makes that
  // derivation fail.
  std::string exe_path = "C:\\Vornex\\VornexSysUp.exe";
  std::string cwd = "C:\\Vornex";
  // Keys are compared exactly, with case and separators as given. FileExists, RemoveFile,
  // FileAttributes and the profile calls use this map, while OpenFile returns nullptr for every
  // path.
  std::map<std::string, std::string> files;
  // WriteProfileText returns false for these paths and leaves their bytes in files unchanged.
  std::set<std::string> read_only;  // refused writes
  std::vector<uint32_t> sleeps;
  std::vector<StartedProgram> started;
  // What StartProgram returns; the call is recorded whichever value is set.
  bool start_result = true;
  std::set<std::string> windows;

  bool FileExists(const std::string& p) override { return files.count(p) > 0; }
  // Every directory is reported missing, yet ForceDirectories always succeeds.
  bool DirectoryExists(const std::string&) override { return false; }
  bool RemoveFile(const std::string& p) override { return files.erase(p) > 0; }
  bool ForceDirectories(const std::string&) override { return true; }
  uint32_t FileAttributes(const std::string& p) override {
    return files.count(p) ? platform::kAttrNormal : platform::kInvalidAttributes;
  }
  bool ChangeFileAttributes(const std::string&, uint32_t) override { return true; }
  bool SetFileTime(const std::string&, const vsu::DateTime&) override { return true; }
  std::unique_ptr<platform::File> OpenFile(const std::string&, platform::FileMode,
                                           std::string*) override {
    return nullptr;
  }
  std::string ExecutablePath() override { return exe_path; }
  std::string CurrentDirectory() override { return cwd; }
  platform::DriveType DriveTypeOf(const std::string&) override {
    return platform::DriveType::kFixed;
  }
  std::string VolumeLabel(const std::string&) override { return ""; }
  // A missing file and a missing key both yield def. Otherwise the platform's profile parser is
  // run over the stored bytes.
  std::string ReadProfileText(const std::string& section, const std::string& key,
                              const std::string& def, const std::string& file) override {
    auto it = files.find(file);
    if (it != files.end()) {
      if (auto v = platform::ProfileLookup(it->second, section, key)) return *v;
    }
    return def;
  }
  // The read-only check comes before files[file], because that indexing creates an empty entry.
  // That is how the first allowed write creates the file.
  bool WriteProfileText(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& file) override {
    if (read_only.count(file)) return false;
    files[file] = platform::ProfileUpdate(files[file], section, key, value);
    return true;
  }
  // Only records the length; the call returns at once.
  void Sleep(uint32_t ms) override { sleeps.push_back(ms); }
  // A fixed clock and a zero tick count make date- and time-dependent output repeat from run to
  // run.
  vsu::DateTime Now() override { return vsu::DateTime{2024, 3, 5, 10, 0, 0, 0}; }
  uint64_t TickCount() override { return 0; }
  bool StartProgram(uintptr_t owner, const std::string& op, const std::string& file,
                    const std::string& params, const std::string& dir, int show) override {
    started.push_back({owner, op, file, params, dir, show});
    return start_result;
  }
  bool FindWindowByClass(const std::string& c) override { return windows.count(c) > 0; }
  // Both conversions ignore the code page and pass the bytes unchanged, so UTF-8 text written into
  // files is read back as is.
  std::string ToUtf8(std::string_view b, platform::CodePage) override { return std::string(b); }
  std::string FromUtf8(std::string_view t, platform::CodePage) override { return std::string(t); }
};

}  // namespace vsu::testing
