// Replacing a file's content through a complete new file beside it; see
// replace_file.h.
#include "platform/replace_file.h"

#include <memory>

#include "platform/file_system.h"

namespace vsu::platform {
namespace {

// Attributes the new file takes over from the old one.
constexpr uint32_t kKeptAttributes = kAttrHidden | kAttrSystem | kAttrArchive;

}  // namespace

bool ReplaceFileContent(const std::string& path, std::string_view content,
                        std::optional<uint32_t> unix_mode, std::string* error) {
  // A missing file gives kInvalidAttributes and is created; an existing folder or read-only file
  // is refused before any temporary file exists.
  const uint32_t old_attributes = files::FileAttributes(path);
  if (old_attributes != kInvalidAttributes &&
      (old_attributes & (kAttrDirectory | kAttrReadOnly)) != 0) {
    if (error != nullptr) *error = "read-only or a folder: " + path;
    return false;
  }
  std::string temp;
  std::unique_ptr<File> out = files::CreateFileBeside(path, &temp, error);
  if (!out) return false;

  const auto size = static_cast<int64_t>(content.size());
  bool ok = out->Write(content.data(), size) == size && out->Flush();
  // Close runs even after a failed write or flush, and a failed close alone also fails the
  // replacement.
  ok = out->Close() && ok;
  out.reset();
  if (!ok && error != nullptr) *error = "cannot write " + temp;
  // Hidden, system and archive bits are copied only when at least one of them is set.
  if (ok && old_attributes != kInvalidAttributes && (old_attributes & kKeptAttributes) != 0) {
    ok = files::ChangeFileAttributes(temp, old_attributes & kKeptAttributes);
    if (!ok && error != nullptr) *error = "cannot set the attributes of " + temp;
  }
  if (ok && unix_mode) {
    ok = files::SetUnixPermissions(temp, *unix_mode);
    if (!ok && error != nullptr) *error = "cannot set the permissions of " + temp;
  }
  if (ok) ok = files::RenameOver(temp, path, error);
  // Any failure once the temporary file exists removes it, leaving the file at path as it was.
  if (!ok) files::RemoveFile(temp);
  return ok;
}

}  // namespace vsu::platform
