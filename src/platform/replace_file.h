// replace_file.h — writing a file's whole new content so that a failure
// never leaves it half written.
//
// The new content goes to a new file beside the old one (same folder, a
// temporary name, files::CreateFileBeside), which is flushed to the disk and
// closed, both checked; only then does it take the old file's place in one
// step (files::RenameOver). Whatever step fails, the old file stays as it
// was and the temporary file is removed. Used by both implementations of
// Platform::WriteProfileText.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vsu::platform {

// Replaces the content of the file at `path`, creating it when missing. An
// existing file that could not be written in place (read-only, a folder) is
// refused. The new file keeps the old one's hidden, system and archive
// attributes and, when given, the Unix permission bits `unix_mode`. False
// when any step failed, with the reason in *error when given.
bool ReplaceFileContent(const std::string& path, std::string_view content,
                        std::optional<uint32_t> unix_mode = std::nullopt,
                        std::string* error = nullptr);

}  // namespace vsu::platform
