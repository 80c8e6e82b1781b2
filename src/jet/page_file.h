// page_file.h — the pager: a Jet 4 database file as numbered 4096-byte pages.
//
// Layering of the engine (each layer uses only the ones above it):
//   page_file   pages by number: header unmasking, password, RC4, page cache
//   page_writer the pages of a write transaction (interface)
//   data_page   row ids, the row-offset table, row N of a data page
//   data_page_edit   appending, replacing, deleting rows of a page image
//   usage_map   page sets stored as inline or reference bitmaps
//   usage_map_edit   changing maps; the global map's free-page search
//   write_txn   the crash-safe write transaction (copy beside, rename over)
//   table_def   table definitions (columns, real and logical indexes)
//   text, long_value, row   row decoding into Values (value.h)
//   row_encoder, value_convert, long_value_writer   Values to stored rows
//   table_scan  row cursor over a table's owned pages
//   index_maintenance, table_writer   row inserts and deletes
//   catalog     MSysObjects / MSysQueries: tables, linked tables, queries
//   database    the facade: open with password, catalog, definitions, scans
//   (index_*, collation, check: index pages and keys; sql_*, text_rules,
//   expression, stored_query, query: statements; write_statement: DELETE
//   and INSERT ... VALUES, one write transaction each)
// tests/jet/layering_test.cpp holds the full table and checks every include.
//
// Invariants:
// - The header page's masked region 0x18..0x97 is unmasked once at open and
//   HeaderInfo is derived from it; ReadPage(0) gives page 0 as stored.
// - Every page handed out by ReadPage() is exactly kPageSize bytes, already
//   RC4-decoded when the database key is set; page 0 is never RC4-decoded.
// - Pages are immutable once handed out (PageRef holds a const page). The
//   cache keeps at most `cache_pages` pages beyond those still referenced by
//   callers; memory use therefore does not grow with the file.
// - A page file opened for writing (OpenForWrite) writes pages straight to
//   its file: WritePage() encodes the page, writes it, and replaces the
//   cached copy (pages handed out earlier keep their old content). Writing
//   page PageCount() appends a page. Page 0 is written as given (the
//   caller keeps its masked region as stored).
// - ReadPage(n) for n >= PageCount() throws JetCorruptError naming the page:
//   a reference to a page past the end is damage, never a silent zero page.
// - Not thread-safe: one PageFile belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vsu::platform {
class File;
}

namespace vsu::jet {

inline constexpr uint32_t kPageSize = 4096;

// Page type bytes (offset 0 of every page).
enum class PageType : uint8_t {
  kHeader = 0x00,
  kData = 0x01,
  kTableDef = 0x02,
  kIndexNode = 0x03,
  kIndexLeaf = 0x04,
  kUsageBitmap = 0x05,
};

// One decoded page. `bytes` is the plain (unmasked/decrypted) content.
struct Page {
  uint32_t number = 0;
  uint8_t bytes[kPageSize];
  uint8_t type() const { return bytes[0]; }
};
using PageRef = std::shared_ptr<const Page>;

// What page 0 says, after unmasking.
struct HeaderInfo {
  uint8_t version = 0;             // 0x14: 1 = Jet 4 (the only one opened)
  uint16_t code_page = 0;          // 0x3C
  uint32_t db_key = 0;             // 0x3E: RC4 page key, 0 = not encoded
  std::string password;            // 0x42: stored password, UTF-8; "" = none
  uint16_t sort_order_lcid = 0;    // 0x6E, e.g. 1033 ("General")
  uint8_t sort_order_version = 0;  // 0x71: 0 = General legacy
  double creation_date = 0;        // 0x72: days since 1899-12-30
};

// Decodes the masked header region and the password of a raw page 0.
// `page0` must hold at least 0x98 bytes. Throws JetUnsupportedError for
// Jet 3, ACE and non-Jet files, JetCorruptError when too short. `file` only
// names the file in messages.
HeaderInfo DecodeHeader(std::span<const uint8_t> page0, const std::string& file);

// RC4 (ARC4) keystream XOR, in place. Used for the header mask and for page
// encoding; exposed for the tests and a later writer.
void Rc4Apply(std::span<const uint8_t> key, std::span<uint8_t> data);

class PageFile {
 public:
  static constexpr size_t kDefaultCachePages = 256;  // 1 MiB

  // Opens a file read-only through the platform's file seam. `path` is
  // UTF-8. Throws JetIoError when it cannot be opened, JetUnsupportedError
  // for a non-Jet-4 file, JetCorruptError when the size is not a whole
  // number of pages or is under three pages.
  static std::unique_ptr<PageFile> Open(const std::string& path,
                                        size_t cache_pages = kDefaultCachePages);

  // Opens an already open file for reading and writing (the write
  // transaction's copy). `name` appears in messages. Checked like Open().
  static std::unique_ptr<PageFile> OpenForWrite(std::string name,
                                                std::unique_ptr<platform::File> file,
                                                size_t cache_pages = kDefaultCachePages);

  // Wraps an in-memory image (tests, fuzzing). `name` appears in messages.
  // The image is checked exactly like a file on disk.
  static std::unique_ptr<PageFile> FromBytes(std::string name,
                                             std::vector<uint8_t> image,
                                             size_t cache_pages = kDefaultCachePages);

  ~PageFile();
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  const std::string& path() const { return path_; }
  const HeaderInfo& header() const { return header_; }
  uint32_t PageCount() const { return page_count_; }

  // The decoded page `n`. Throws JetCorruptError when n >= PageCount(),
  // JetIoError when the read fails.
  PageRef ReadPage(uint32_t n);

  // ReadPage plus a check of the type byte; throws JetCorruptError saying
  // what was expected (`what`, e.g. "table definition") otherwise.
  PageRef ReadPageOfType(uint32_t n, PageType type, const char* what);

  // Throws JetCorruptError "path: page N: what" — for decoders that find a
  // page's content broken.
  [[noreturn]] void Corrupt(uint32_t page, const std::string& what) const;
  [[noreturn]] void Corrupt(const std::string& what) const;

  // Writes page `n` (0 < n <= PageCount(); n == PageCount() appends) from
  // its plain content, RC4-encoding it when the database key is set. Throws
  // JetUsageError when the file was not opened for writing, JetIoError when
  // the write fails.
  void WritePage(uint32_t n, std::span<const uint8_t> bytes);
  // Writes page 0 exactly as given (its masked region as stored).
  void WriteHeaderPage(std::span<const uint8_t> bytes);
  // Flushes and closes a file opened for writing; false when the system
  // reports that the data could not be stored. Every later read fails.
  bool FlushAndClose();

  // Cache statistics (tests, benchmarks).
  size_t CachedPages() const { return lru_.size(); }

  struct Source;  // where the bytes come from (file or memory); internal

 private:
  PageFile(std::string path, std::unique_ptr<Source> source, uint64_t size,
           size_t cache_pages);
  void ReadRaw(uint32_t n, uint8_t* out);
  void WriteRaw(uint32_t n, std::span<const uint8_t> bytes, bool encode);

  std::string path_;
  std::unique_ptr<Source> source_;
  uint32_t page_count_ = 0;
  HeaderInfo header_;
  size_t cache_pages_;
  // LRU: most recently used at the front.
  std::list<std::shared_ptr<Page>> lru_;
  std::unordered_map<uint32_t, std::list<std::shared_ptr<Page>>::iterator> index_;
};

}  // namespace vsu::jet
