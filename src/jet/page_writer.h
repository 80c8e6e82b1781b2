// page_writer.h — the pages of a database open for writing, inside one
// write transaction: the seam between the layers that change pages (rows,
// usage maps, long values, indexes) and the transaction that stores them.
//
// Invariants an implementation keeps:
// - every page number handed out by AllocatePage() is < PageCount() and is
//   marked used in the global usage map (page 1, row 0) before it returns;
// - ReadPageForWrite() gives a page as last written in this transaction,
//   else as stored, always 4096 plain (RC4-decoded) bytes;
// - WritePage() of page n < PageCount() replaces the page; nothing reaches
//   the original database before the transaction commits.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vsu::jet {

// Pages of a database open for writing, inside one write transaction.
class PageWriter {
 public:
  virtual ~PageWriter() = default;
  // A fresh page number (lowest free page of the global map, else appended
  // at the end of the file), marked used in the global map. Its content is
  // unspecified until written.
  virtual uint32_t AllocatePage() = 0;
  // Returns a page to the global map (marks it free).
  virtual void FreePage(uint32_t page) = 0;
  // Current content of a page (as written in this transaction, else as stored).
  virtual std::vector<uint8_t> ReadPageForWrite(uint32_t page) = 0;
  // Replaces a page's 4096 bytes (RC4-encoded on disk when the file is encoded).
  virtual void WritePage(uint32_t page, std::span<const uint8_t> bytes) = 0;
  // Number of pages in the file as it stands in this transaction.
  virtual uint32_t PageCount() const = 0;
};

}  // namespace vsu::jet
