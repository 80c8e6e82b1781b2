// TZipExtractor: rebuilding the entry list from the local headers when the
// central directory is missing or damaged, and finding the data descriptor
// of a streamed entry whose local header carries no sizes.
//
// Invariants kept here:
//  - every scan reads forward and ends at the end of the archive, so a
//    damaged file cannot make it spin;
//  - a record enters the list only when its whole local header was read;
//  - a second recovery within one load fails at once (the recovery flag).
#include <cstring>

#include "base/ascii.h"
#include "zip/zip_extractor.h"

namespace vsu::zip {

namespace {

std::string ExtensionOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/:");
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// A self-extracting archive's stub is skipped by the scan.
constexpr uint64_t kSelfExtractorScanStart = 14000;
// Window messages are dispatched once per this many bytes scanned.
constexpr uint64_t kScanPumpInterval = 10240;

}  // namespace

bool TZipExtractor::RecoverFromLocalHeaders() {
  if (recovery_) return false;
  recovery_ = true;
  DiscardLists();
  TBufferStream& s = *archive_;
  SeekAbsolute(
      s, EqualsIgnoringAsciiCase(ExtensionOf(zip_name_), ".exe") ? kSelfExtractorScanStart : 0);

  // The local header signature as it stands in the file.
  static const uint8_t kSig[4] = {0x50, 0x4B, 0x03, 0x04};
  int matched = 0;
  uint64_t counter = 0;
  bool candidate = false;
  uint8_t b;
  while (!candidate) {
    if (s.Read(&b, 1) != 1) return false;
    if (++counter % kScanPumpInterval == 0) PumpMessages();
    if (b == kSig[matched]) {
      ++matched;
    } else {
      matched = b == kSig[0] ? 1 : 0;
    }
    if (matched == 4) {
      matched = 0;
      uint8_t v[2];
      size_t got = s.Read(v, 2);
      counter += got;
      if (got == 2 && v[1] < 10)
        candidate = true;
      else if (got < 2)
        return false;
    }
  }
  s.Seek(-6, 1);
  main_list_ = std::make_unique<TSortedZip>(ByNone, TDuplicates::dupError, true);
  view_.reset();
  for (;;) {
    auto rec = std::make_unique<TZipHeaderInfo>();
    rec->NameConversion = OEMConvert;
    if (!rec->ReadLocalHeader(s)) break;
    PumpMessages();
    TZipHeaderInfo* r = rec.get();
    try {
      main_list_->AddRecord(r);
      rec.release();
    } catch (const EListError&) {
      break;
    }
    if ((r->GeneralFlags & kFlagDataDescriptor) && r->CompressedSize64() == 0) {
      // A streamed entry: its sizes follow the data. Without them the next
      // header cannot be found and the entry cannot be checked.
      if (!FindDataDescriptor(s, *r, s.Position() + r->LocalExtraLength)) break;
      continue;
    }
    uint64_t skip = r->CompressedSize64() + r->LocalExtraLength;
    if (r->GeneralFlags & kFlagDataDescriptor) skip += 4 + kDataDescriptorSize;
    SkipForward(s, skip);
  }
  end_central_.SetThisDisk(0);
  current_part_ = 0;
  end_central_.SetCentralOffset(s.Position());
  end_central_.SetTotalEntries(static_cast<uint64_t>(EntryCount()));
  current_part_no_ = 1;
  return true;
}

// Finds the data descriptor of a streamed entry whose local header carries
// no sizes: the first "PK\x07\x08" record after `data_start` whose
// compressed size equals the bytes between (for a stored entry, also one
// whose uncompressed size does), or, for writers that leave the
// signature out, the 12 bytes right before the next header signature when
// they say so. Takes CRC and sizes from it and leaves the stream after it.
// Scans at most to the end of the archive; false when nothing fits.
bool TZipExtractor::FindDataDescriptor(TBufferStream& s, TZipHeaderInfo& r, uint64_t data_start) {
  auto take = [&](const uint8_t* d) {  // d: CRC, compressed size, uncompressed size
    r.Crc32 = GetU32(d);
    r.SetCompressedSize64(GetU32(d + 4));
    r.SetUncompressedSize64(GetU32(d + 8));
  };
  const uint64_t size = s.Size();
  if (data_start > size) return false;
  SeekAbsolute(s, data_start);
  uint8_t window[16] = {};    // the last 16 bytes read, oldest first
  uint64_t pos = data_start;  // position just after window[15]
  uint64_t counter = 0;
  uint8_t b;
  while (s.Read(&b, 1) == 1) {
    std::memmove(window, window + 1, 15);
    window[15] = b;
    ++pos;
    if (++counter % kScanPumpInterval == 0) PumpMessages();
    if (pos < data_start + 4 || window[12] != 0x50 || window[13] != 0x4B) continue;
    const uint32_t sig = GetU32(window + 12);
    const uint64_t sig_at = pos - 4;
    if (sig == kSigDataDescriptor) {
      uint8_t d[kDataDescriptorSize];
      const int64_t here = static_cast<int64_t>(s.Position());
      const uint64_t between = sig_at - data_start;
      if (s.Read(d, sizeof d) == sizeof d) {
        if (GetU32(d + 4) == between) {
          take(d);
          return true;
        }
        // A stored entry's data is its plain bytes: a descriptor whose
        // uncompressed size spans them is believed over its compressed size.
        if (r.CompressionMethod == kMethodStored && GetU32(d + 8) == between) {
          take(d);
          r.SetCompressedSize64(between);
          return true;
        }
      }
      s.Seek(here, 0);
    } else if ((sig == kSigLocal || sig == kSigCentral) &&
               sig_at >= data_start + kDataDescriptorSize &&
               GetU32(window + 4) == sig_at - kDataDescriptorSize - data_start) {
      take(window);
      SeekAbsolute(s, sig_at);
      return true;
    }
  }
  return false;
}

}  // namespace vsu::zip
