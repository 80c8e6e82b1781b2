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
//   7. CreateOutput       the output file, at its final size
//   8. Decode             the method's decoder from the reader into the sink
//   9. Close              every byte stored and the file closed, or
//                         ECantWriteUCF
//  10. Conclude           CRC and size check, date, attributes, events
//
// Invariants: the output stream is closed before Run returns, whatever
// happens; a file that failed its check is deleted; a check passes only
// for bytes the file took and kept; the sink never lets
// more than the declared size through; the reader never hands out more than
// the entry's compressed size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  std::string out_name;  // the output file, for messages
  bool encrypted = false;
  TraditionalDecryptor decryptor;
};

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
  std::unique_ptr<TBufferedFileStream> CreateOutput();
  // Runs the decoder; false when it produced more than the declared size.
  bool Decode();
  bool Conclude(bool bigger);

  TZipExtractor& z_;
  TZipExtractor::ExtractState& xs_;
  TZipHeaderInfo& work_;
  const int index_;
  int& count_;
  uint64_t usize_ = 0;       // declared uncompressed size
  uint64_t csize_ = 0;       // compressed size, without an encryption header
  uint64_t data_start_ = 0;  // archive position of the entry's data
  std::string fname_;        // output path, native separators
};

}  // namespace vsu::zip
