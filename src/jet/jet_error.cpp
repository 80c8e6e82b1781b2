// jet_error.cpp — message building for the engine's exceptions.
#include "jet/jet_error.h"

namespace vsu::jet {

namespace {
std::string Compose(const std::string& file, const std::string& detail) {
  if (file.empty()) return detail;
  return file + ": " + detail;
}
}  // namespace

JetError::JetError(Kind kind, std::string file, std::string detail)
    : vsu::Exception(Compose(file, detail)),
      kind_(kind),
      file_(std::move(file)),
      detail_(std::move(detail)) {}

JetCorruptError::JetCorruptError(std::string file, uint32_t page, const std::string& what)
    : JetError(Kind::kCorrupt, std::move(file), "page " + std::to_string(page) + ": " + what) {}

}  // namespace vsu::jet
