// The password of the catalogue and brand databases.
//
// It is a setting: [Database] Password in vornexSet.ini beside the
// executable, read as code page 936 like every value of that file. An
// installation whose settings file lacks the key uses the factory value,
// which matches the databases as shipped. The value is never logged, shown
// or written anywhere by the program; it travels only into connection
// strings and external-database clauses.
#pragma once

#include <string>

#include "platform/platform.h"

namespace vsu::app {

inline constexpr const char kPasswordSection[] = "Database";
inline constexpr const char kPasswordKey[] = "Password";

// The database password, read fresh from the settings file each call.
std::string DatabasePassword(platform::Platform& platform);

}  // namespace vsu::app
