// The Windows implementation of vsu::platform::Platform, on the
// wide-character API so that Chinese paths and texts work whatever the
// machine's ANSI code page is.
//
// Paths arrive as UTF-8 with '\' or '/' and are handed to the ...W calls as
// UTF-16. Settings files are read and written with the shared
// private-profile rules (platform/private_profile.h) on the file's code page
// 936 bytes, exactly as the POSIX implementation does, so that a settings
// file means the same whatever the machine's ANSI code page is.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace vsu::platform::win32 {

std::unique_ptr<Platform> CreateWin32Platform();

}  // namespace vsu::platform::win32
