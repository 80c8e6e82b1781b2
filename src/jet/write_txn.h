// write_txn.h — one crash-safe write transaction on a database file.
//
// Jet keeps no journal, so a statement is made all-or-nothing by working on
// a copy: Begin() copies the database to a new file beside it
// (platform::files::CreateFileBeside, "<name>.<n>.tmp"), every page read and
// write of the transaction goes to that copy, Commit() flushes and closes
// the copy (both checked) and moves it over the original in one step
// (files::RenameOver). Rollback() — and the destructor of a transaction not
// committed — deletes the copy. After a crash at any point the original
// file is either untouched or wholly replaced by the committed copy; a
// killed writer may leave its "<name>.<n>.tmp" behind, which no reader or
// later writer ever opens (each transaction makes a new name).
//
// Refusals (JetError naming the file, nothing changed):
// - a lock file "<name>.ldb" beside the database that cannot be removed
//   (Access or another Jet program has the database open; a stale one left
//   by a crash is removed) — JetUsageError; no .ldb is ever created;
// - the database cannot be opened for writing (read-only, missing, or —
//   on Windows — open for writing in another program) — JetIoError. The
//   transaction keeps it open that way until just before the rename, so no
//   other Windows program starts writing it meanwhile. (POSIX has no such
//   exclusion: two writers at once are not serialized there.)
//
// Page allocation (AllocatePage) follows the global usage map (page 1,
// row 0; a set bit means free): the lowest free page inside the file first,
// else a page appended at the end of the file, whose bit is then cleared
// (the map's window grows as needed). Page 0 is written only through
// WriteHeaderPage (never by the page writer's WritePage).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jet/page_file.h"
#include "jet/page_writer.h"

namespace vsu::jet {

class WriteTxn final : public PageWriter {
 public:
  struct Options {
    // Measuring aid: work on the original file in place instead of a copy
    // (no crash safety). Never used by the engine's statements.
    bool in_place = false;
  };

  // Starts a transaction on the database at `path` (UTF-8).
  static std::unique_ptr<WriteTxn> Begin(const std::string& path);
  static std::unique_ptr<WriteTxn> Begin(const std::string& path, const Options& options);
  ~WriteTxn() override;
  WriteTxn(const WriteTxn&) = delete;
  WriteTxn& operator=(const WriteTxn&) = delete;

  const std::string& path() const { return path_; }
  // The copy's pages, for the read-side decoders (table definitions, maps,
  // scans) to see the transaction's state. Valid until Commit/Rollback.
  PageFile& pages() { return *pages_; }
  const std::string& temp_path() const { return temp_path_; }

  // PageWriter
  uint32_t AllocatePage() override;
  void FreePage(uint32_t page) override;
  std::vector<uint8_t> ReadPageForWrite(uint32_t page) override;
  void WritePage(uint32_t page, std::span<const uint8_t> bytes) override;
  uint32_t PageCount() const override { return pages_->PageCount(); }

  // Makes the transaction's changes the database's content. Throws JetIoError
  // (the original unchanged, the copy removed) when the copy cannot be
  // stored or moved.
  void Commit();
  // Drops the transaction's changes. Never throws.
  void Rollback() noexcept;

 private:
  WriteTxn() = default;
  std::string path_;
  std::string temp_path_;
  std::unique_ptr<PageFile> pages_;
  std::unique_ptr<platform::File> original_;  // held until the rename
  bool done_ = false;
  bool in_place_ = false;
};

// The lock file Access keeps beside an open database ("x.mdb" -> "x.ldb").
std::string LockFilePath(const std::string& path);

}  // namespace vsu::jet
