// Output files written beside their targets (see output_file.h).
#include "zip/output_file.h"

#include "platform/file_system.h"

namespace vsu::zip {

namespace files = platform::files;

namespace {
OutputFileWrapperForTest& WrapperForTest() {
  static OutputFileWrapperForTest wrapper;
  return wrapper;
}
}  // namespace

void SetOutputFileWrapperForTest(OutputFileWrapperForTest wrapper) {
  WrapperForTest() = std::move(wrapper);
}

bool OutputFile::Create(const std::string& target) {
  std::unique_ptr<platform::File> file = files::CreateFileBeside(target, &temp_);
  if (!file) return false;
  if (WrapperForTest()) file = WrapperForTest()(std::move(file));
  target_ = target;
  stream_ = std::make_unique<TBufferedFileStream>(std::move(file), temp_);
  return true;
}

OutputFile::~OutputFile() {
  if (!committed_) Discard();
}

bool OutputFile::Close() { return stream_->Close(); }

bool OutputFile::Commit(bool clear_read_only, bool durable, std::string* error) {
  const uint32_t attributes = files::FileAttributes(target_);
  const uint32_t writable = attributes & ~platform::kAttrReadOnly;
  const bool cleared =
      clear_read_only && attributes != platform::kInvalidAttributes &&
      (attributes & platform::kAttrReadOnly) != 0 &&
      files::ChangeFileAttributes(target_, writable != 0 ? writable : platform::kAttrNormal);
  const files::MoveSync sync = durable ? files::MoveSync::kDurable : files::MoveSync::kAtomic;
  if (files::RenameOver(temp_, target_, error, sync)) {
    committed_ = true;
    return true;
  }
  if (cleared) files::ChangeFileAttributes(target_, attributes);
  return false;
}

void OutputFile::Discard() {
  if (temp_.empty()) return;
  stream_.reset();  // closes the file, if it is still open
  // A temporary file that was already given the entry's attributes may be
  // read-only, which Windows will not delete.
  if (!files::RemoveFile(temp_) && files::FileAttributes(temp_) != platform::kInvalidAttributes) {
    files::ChangeFileAttributes(temp_, platform::kAttrNormal);
    files::RemoveFile(temp_);
  }
  temp_.clear();
}

}  // namespace vsu::zip
