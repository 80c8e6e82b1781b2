// write_txn.cpp — the copy-beside write transaction (see write_txn.h).
#include "jet/write_txn.h"

#include <cstring>

#include "jet/jet_error.h"
#include "jet/usage_map_edit.h"
#include "platform/file_system.h"

namespace vsu::jet {

namespace files = platform::files;

namespace {
constexpr size_t kCopyChunk = 1 << 20;
// Pages 0..2 (header, global map, catalog definition) are never allocated.
constexpr uint32_t kFirstAllocatable = 3;
}  // namespace

std::string LockFilePath(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    return path.substr(0, dot) + ".ldb";
  return path + ".ldb";
}

std::unique_ptr<WriteTxn> WriteTxn::Begin(const std::string& path) { return Begin(path, Options{}); }

std::unique_ptr<WriteTxn> WriteTxn::Begin(const std::string& path, const Options& options) {
  const std::string ldb = LockFilePath(path);
  if (files::FileExists(ldb) && !files::RemoveFile(ldb))
    throw JetUsageError(path, "the database is open in another program (its lock file " + ldb +
                                  " is in use); close it and try again");
  std::string error;
  std::unique_ptr<platform::File> original = files::OpenFile(path, platform::FileMode::kReadWrite, &error);
  if (!original) {
    if (!files::FileExists(path)) throw JetIoError(path, "the file does not exist");
    throw JetIoError(path, "cannot open the database for writing (it may be open in another program, or "
                           "read-only): " + error);
  }
  std::unique_ptr<WriteTxn> txn(new WriteTxn());
  txn->path_ = path;
  txn->in_place_ = options.in_place;
  if (options.in_place) {
    txn->pages_ = PageFile::OpenForWrite(path, std::move(original));
    return txn;
  }
  std::unique_ptr<platform::File> copy = files::CreateFileBeside(path, &txn->temp_path_, &error);
  if (!copy) throw JetIoError(path, "cannot create a working copy beside the database: " + error);
  try {
    std::vector<uint8_t> buf(kCopyChunk);
    for (;;) {
      const int64_t got = original->Read(buf.data(), static_cast<int64_t>(buf.size()));
      if (got < 0) throw JetIoError(path, "cannot read the database");
      if (got == 0) break;
      if (copy->Write(buf.data(), got) != got)
        throw JetIoError(path, "cannot write the working copy " + txn->temp_path_ + " (disk full?)");
    }
    txn->pages_ = PageFile::OpenForWrite(path, std::move(copy));
    // The original stays open (for writing: on Windows no other program can
    // open it for writing meanwhile) until just before the rename.
    txn->original_ = std::move(original);
  } catch (...) {
    copy.reset();
    files::RemoveFile(txn->temp_path_);
    txn->done_ = true;
    throw;
  }
  return txn;
}

WriteTxn::~WriteTxn() { Rollback(); }

std::vector<uint8_t> WriteTxn::ReadPageForWrite(uint32_t page) {
  PageRef p = pages_->ReadPage(page);
  return std::vector<uint8_t>(p->bytes, p->bytes + kPageSize);
}

void WriteTxn::WritePage(uint32_t page, std::span<const uint8_t> bytes) {
  if (page == 0 || page >= pages_->PageCount())
    throw JetUsageError(path_, "page " + std::to_string(page) + " cannot be written by the page writer");
  pages_->WritePage(page, bytes);
}

uint32_t WriteTxn::AllocatePage() {
  const uint32_t count = pages_->PageCount();
  uint32_t page = LowestFreePage(*this, kFirstAllocatable, count, path_);
  if (page == 0) {
    page = count;
    const std::vector<uint8_t> zero(kPageSize, 0);
    pages_->WritePage(page, zero);  // appends
  }
  SetMapBit(*this, kGlobalMapRef, page, false, true, path_);
  return page;
}

void WriteTxn::FreePage(uint32_t page) {
  if (page < kFirstAllocatable || page >= pages_->PageCount())
    throw JetUsageError(path_, "page " + std::to_string(page) + " cannot be freed");
  SetMapBit(*this, kGlobalMapRef, page, true, true, path_);
}

void WriteTxn::Commit() {
  if (done_) throw JetUsageError(path_, "the write transaction has already ended");
  done_ = true;
  const bool stored = pages_->FlushAndClose();
  pages_.reset();
  if (original_) original_->Close();
  original_.reset();
  if (in_place_) {
    if (!stored) throw JetIoError(path_, "cannot store the changes (disk full or write error)");
    return;
  }
  if (!stored) {
    files::RemoveFile(temp_path_);
    throw JetIoError(path_, "cannot store the working copy " + temp_path_ + " (disk full or write error); "
                            "the database is unchanged");
  }
  std::string error;
  if (!files::RenameOver(temp_path_, path_, &error)) {
    files::RemoveFile(temp_path_);
    throw JetIoError(path_, "cannot replace the database with its updated copy: " + error +
                                "; the database is unchanged");
  }
}

void WriteTxn::Rollback() noexcept {
  if (done_) return;
  done_ = true;
  pages_.reset();
  original_.reset();
  if (!in_place_ && !temp_path_.empty()) files::RemoveFile(temp_path_);
}

}  // namespace vsu::jet
