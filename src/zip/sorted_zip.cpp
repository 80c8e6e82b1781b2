// Sort orders of the entry records (see sorted_zip.h).
#include "zip/sorted_zip.h"

#include "zip/entry_metadata.h"

namespace vsu::zip {

int CompareTextAscii(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int CompressionRate(const TZipHeaderInfo& r) {
  uint64_t u = r.UncompressedSize64();
  if (u == 0) return 0;
  long double rate = static_cast<long double>(r.CompressedSize64()) * 100.0L / static_cast<long double>(u);
  if (rate >= 100.0L) return 100;  // also keeps a hostile ratio from overflowing the cast
  return static_cast<int>(rate + 0.5L);
}

namespace {
// Date value of a DOS date-time for ordering; 0 when it is no real date.
int64_t DateValue(uint32_t dos) {
  unsigned year = ((dos >> 25) & 0x7F) + 1980, month = (dos >> 21) & 0x0F, day = (dos >> 16) & 0x1F;
  unsigned hour = (dos >> 11) & 0x1F, minute = (dos >> 5) & 0x3F, second = (dos & 0x1F) * 2;
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return 0;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return 0;
  return DosDateTimeToUnix(dos);
}
int SignedLowDiff(uint64_t b, uint64_t a) {
  int32_t d = static_cast<int32_t>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a));
  return d > 0 ? 1 : -1;
}
}  // namespace

int TSortedZip::Compare(const TZipHeaderInfo* a, const TZipHeaderInfo* b) const {
  switch (mode_) {
    case ByName: return CompareTextAscii(a->StoredPath(), b->StoredPath());
    case ByFileName: return CompareTextAscii(a->EntryFileName(), b->EntryFileName());
    case ByDirectoryName: return CompareTextAscii(a->EntryDirectory(), b->EntryDirectory());
    case ByDate: return DateValue(b->DosDateTime) > DateValue(a->DosDateTime) ? 1 : -1;
    case ByCompressedSize: return SignedLowDiff(b->CompressedSize64(), a->CompressedSize64());
    case ByUnCompressedSize: return SignedLowDiff(b->UncompressedSize64(), a->UncompressedSize64());
    case ByRate: return CompressionRate(*b) - CompressionRate(*a);
    case ByNone:
    default: {
      int64_t d = static_cast<int64_t>(a->DiskNumberStart32()) - static_cast<int64_t>(b->DiskNumberStart32());
      if (d != 0) return d > 0 ? 1 : -1;
      uint64_t x = a->LocalHeaderOffset64(), y = b->LocalHeaderOffset64();
      return x > y ? 1 : x == y ? 0 : -1;
    }
  }
}

}  // namespace vsu::zip
