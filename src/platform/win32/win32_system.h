// Small Win32 helpers shared by the Windows implementations of the platform
// layer: the system's error texts and local date-times as file times.
#pragma once

#include "platform/win32/windows_api.h"

#include <string>

#include "base/date_time.h"

namespace vsu::platform::win32 {

// The system's text for an error code (FormatMessageW), without the line end.
std::string SystemErrorText(DWORD code);

// Local date-time to the UTC FILETIME that SetFileTime stores; false for a
// date-time Windows cannot represent.
bool LocalToFileTime(const DateTime& local, FILETIME* utc);

}  // namespace vsu::platform::win32
