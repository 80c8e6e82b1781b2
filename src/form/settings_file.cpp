// The settings-file object over the platform's private-profile functions.
#include "form/settings_file.h"

namespace vsu::form {

std::string SettingsFile::ReadString(const std::string& section, const std::string& key,
                                     const std::string& default_value) const {
  // Each read goes to the platform with this object's path; nothing is cached between calls.
  return platform_.ReadProfileText(section, key, default_value, path_);
}

void SettingsFile::WriteString(const std::string& section, const std::string& key,
                               const std::string& value) {
  // When the platform reports failure, the write raises SettingsWriteError naming the file's path.
  if (!platform_.WriteProfileText(section, key, value, path_)) {
    throw SettingsWriteError("Unable to write to " + path_);
  }
}

}  // namespace vsu::form
