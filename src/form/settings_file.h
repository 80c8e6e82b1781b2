// The settings-file object: key-by-key reads and writes of one
// private-profile file (vornexSet.ini), each a call to the platform.
//
// Nothing is read or created when the object is made; every call goes to
// the platform's private-profile functions. Reads use the given default
// (normally empty) and return at most 2047 characters. A write that fails
// at any step raises SettingsWriteError "Unable to write to <path>"; the
// platform replaces the file only once the updated one is complete, so the
// file then still holds every key it held before.
#pragma once

#include <string>

#include "base/exception.h"
#include "platform/platform.h"

namespace vsu::form {

class SettingsWriteError : public vsu::Exception {
 public:
  using vsu::Exception::Exception;
};

class SettingsFile {
 public:
  SettingsFile(platform::Platform& platform, std::string path)
      : platform_(platform), path_(std::move(path)) {}

  const std::string& FileName() const { return path_; }
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& default_value = "") const;
  void WriteString(const std::string& section, const std::string& key,
                   const std::string& value);

 private:
  platform::Platform& platform_;
  std::string path_;
};

}  // namespace vsu::form
