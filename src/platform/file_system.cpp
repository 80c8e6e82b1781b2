// The portable part of the file seam: temporary files beside a target. See
// file_system.h.
#include "platform/file_system.h"

#include <atomic>
#include <chrono>

namespace vsu::platform::files {
namespace {

// A counter that differs between processes started at other moments, so
// that two programs writing beside one target rarely try the same name.
unsigned NextSuffix() {
  static std::atomic<unsigned> next{static_cast<unsigned>(
      std::chrono::steady_clock::now().time_since_epoch().count() % 100000)};
  return next.fetch_add(1) % 1000000;
}

}  // namespace

std::unique_ptr<File> CreateFileBeside(const std::string& target, std::string* temp_path,
                                       std::string* error) {
  std::string last_error;
  for (int tries = 0; tries < 100; ++tries) {
    const std::string name = target + "." + std::to_string(NextSuffix()) + ".tmp";
    std::unique_ptr<File> f = OpenFile(name, FileMode::kCreateNew, &last_error);
    if (f) {
      *temp_path = name;
      return f;
    }
    if (FileAttributes(name) == kInvalidAttributes) break;  // not a name clash
  }
  if (error != nullptr) *error = last_error;
  return nullptr;
}

}  // namespace vsu::platform::files
