// The user-interface services the core needs, provided by the front end.
//
// The core never calls a toolkit. A modal message box, the open-file dialog
// and the pumping of pending window messages are asked of a UserInterface,
// which each front end implements: the Win32 window with MessageBoxW and
// GetOpenFileNameW, the console with prompts on standard input and output,
// tests with a script. The window's own seam (repaints, timer, closing)
// extends this interface: vsu::form::WindowHost in form/window_host.h.
//
// Flags and answers are the numeric values of the Windows message-box call
// (the Win32 window passes them to MessageBoxW unchanged), so callers pass
// the values they were written with (16 = error icon, 64 = information).
#pragma once

#include <cstdint>
#include <string>

namespace vsu::platform {

// Buttons (low four bits of the flags).
inline constexpr uint32_t kMbOk = 0x0;
inline constexpr uint32_t kMbOkCancel = 0x1;
inline constexpr uint32_t kMbAbortRetryIgnore = 0x2;
inline constexpr uint32_t kMbYesNoCancel = 0x3;
inline constexpr uint32_t kMbYesNo = 0x4;
inline constexpr uint32_t kMbRetryCancel = 0x5;
inline constexpr uint32_t kMbTypeMask = 0xF;
// Icons.
inline constexpr uint32_t kMbIconError = 0x10;        // 16, MB_ICONERROR / MB_ICONSTOP
inline constexpr uint32_t kMbIconQuestion = 0x20;     // 32
inline constexpr uint32_t kMbIconWarning = 0x30;      // 48, MB_ICONEXCLAMATION
inline constexpr uint32_t kMbIconInformation = 0x40;  // 64
inline constexpr uint32_t kMbIconMask = 0xF0;
// Modality.
inline constexpr uint32_t kMbTaskModal = 0x2000;

// Answers.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// What an open-file dialog shows and what it returns.
struct OpenFileRequest {
  std::string file_name;  // initial name ("users.mdb")
  std::string filter;     // Windows filter text: "*.mdb" or "Desc|*.mdb|..."
  std::string initial_dir;
  std::string title;
};

class UserInterface {
 public:
  virtual ~UserInterface() = default;
  // Shows a modal message box and waits for the answer (kIdOk...).
  // Closing the box without a choice answers kIdCancel where the box has a
  // Cancel button, else the box's only or "No" answer.
  virtual int ShowMessageBox(const std::string& text, const std::string& caption,
                         uint32_t flags) = 0;
  // Shows the open-file dialog; true with the chosen full path in *chosen,
  // false when the user cancelled.
  virtual bool OpenFileDialog(const OpenFileRequest& request, std::string* chosen) = 0;
  // Dispatches the window messages (events) that are waiting, then returns.
  virtual void ProcessMessages() = 0;
};

}  // namespace vsu::platform
