// The extraction of one entry (TZipExtractor::ExtractEntry), step by step,
// and the per-Extract state it shares with the extraction loop. Internal to
// the component: only zip_extract.cpp and entry_extraction.cpp include it.
//
// Steps of EntryJob::Run, each ending the entry (skipped, failed or done)
// or handing on to the next:
//   1. LocateData         local header of a named entry: where its data start
//   2. placement          destination directory and the path safety rule
//   3. ExtractDirectory   a directory entry is created and counted
//   4. OnStartUnZip       the handler may rename or skip the entry
//   5. CheckPassword      the encryption header of an encrypted entry
//   6. MayReplaceExisting OverwriteMode against an existing file
//   7. TargetReplaceable  an existing target must be one a writer could open
//   8. output             a new file beside the target (output_file.h), at
//                         the entry's size when the archive can back it
//   9. Decode             the method's decoder from the reader into the sink
//                         (a large deflated entry straight from a view of
//                         the archive into a view of the file, when it can)
//  10. Close              every byte stored and the file closed, or
//                         ECantWriteUCF
//  11. Conclude           CRC and size check; date and attributes; the new
//                         file moved over the target; events
//
// Invariants: an entry's bytes never go into its target: they go into a
// file beside it, which replaces the target only after the entry passed its
// check, and is removed whatever else ends the entry (a failed check, an
// exception, an archive that ends inside the data). The sink never lets
// more than the declared size through; the reader never hands out more than
// the entry's compressed size; no file is made larger than the bytes the
// archive holds for the entry could justify.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zip/output_file.h"
#include "zip/pk_crypt.h"
#include "zip/zip_extractor.h"

namespace vsu::zip {

// Data move in blocks of this size (reader, stored copy, decoders' output).
inline constexpr size_t kExtractBlock = 32768;

struct TZipExtractor::ExtractState {
  std::vector<uint8_t> in_buf = std::vector<uint8_t>(kExtractBlock + 1);
  std::vector<uint8_t> out_buf = std::vector<uint8_t>(kExtractBlock + 1);
  int64_t num_files = 0;
  uint64_t total_bytes = 0;
  uint64_t total_written = 0;
  // Per entry.
  uint32_t crc = 0xFFFFFFFF;
  uint64_t written = 0;
  uint64_t remaining = 0;
  uint64_t size = 0;
  TBufferedFileStream* out = nullptr;
  std::string out_name;  // the target, for messages
  bool encrypted = false;
  TraditionalDecryptor decryptor;
};

class EntrySink;

class EntryJob {
 public:
  EntryJob(TZipExtractor& z, int index, int& count);
  // True when the entry asks to be extracted again (a new password).
  bool Run();

 private:
  void LocateData();
  bool ExtractDirectory(const std::string& dir, bool safe);
  bool CheckPassword();
  bool MayReplaceExisting();
  bool UncheckableStreamedEntry();
  // False (the entry is skipped with srCreateError) for an existing target
  // that a writer could not open; *clear_read_only when only its read-only
  // attribute stands in the way and ReplaceReadOnly allows clearing it.
  bool TargetReplaceable(bool* clear_read_only);
  // Gives the output its final size when the entry's compressed data, as
  // far as the archive holds them, could expand to it.
  void Preallocate(TBufferedFileStream& out);
  // Runs the decoder; false when it produced more than the declared size.
  bool Decode();
  // Method 8 for an entry too large for the fast path's buffers, with
  // sizes that fit each other: libdeflate from a view of the archive's
  // data straight into a view of the output file at its declared size.
  // True when that gave the entry's exact content (counted and reported
  // through `sink`); false when it was not tried or failed, and the
  // streaming engine must decode the entry.
  bool InflateMapped(EntrySink& sink);
  bool Conclude(bool bigger, OutputFile& out, bool clear_read_only);

  TZipExtractor& z_;
  TZipExtractor::ExtractState& xs_;
  TZipHeaderInfo& work_;
  const int index_;
  int& count_;
  uint64_t usize_ = 0;       // declared uncompressed size
  uint64_t csize_ = 0;       // compressed size, without an encryption header
  uint64_t csize_held_ = 0;  // as much of csize_ as the archive holds
  bool held_exact_ = true;   // csize_held_ counts every part of the set
  uint64_t data_start_ = 0;  // archive position of the entry's data
  std::string fname_;        // output path, native separators
};

}  // namespace vsu::zip
