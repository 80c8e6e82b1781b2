// ZIP records and single-header readers (see zip_records.h).
#include "zip/zip_records.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "zip/name_codec.h"

namespace vsu::zip {

// Unpacks the DOS fields, pulls each out-of-range one back into range and repacks only if
// something changed, so a valid value comes back bit for bit. Day is only lifted from 0, never
// checked against the month's length. Example: 0 gives month 0 and day 0, both raised to 1, so the
// result is 1980-01-01 00:00:00 = 0x00210000.
uint32_t FixDosDateTime(uint32_t v) {
  // The field holds seconds divided by two, so 31 reads as 62, clamps to 59 and is stored back as
  // 29.
  unsigned sec = (v & 0x1F) * 2;
  unsigned min = (v >> 5) & 0x3F;
  unsigned hour = (v >> 11) & 0x1F;
  unsigned day = (v >> 16) & 0x1F;
  unsigned month = (v >> 21) & 0x0F;
  unsigned year = ((v >> 25) & 0x7F) + 1980;
  bool changed = false;
  auto clamp_max = [&](unsigned& f, unsigned max) {
    if (f > max) { f = max; changed = true; }
  };
  clamp_max(hour, 23);
  clamp_max(min, 59);
  clamp_max(sec, 59);
  // The 7-bit year field reaches 2107; years past 2099 are clamped.
  clamp_max(year, 2099);
  clamp_max(month, 12);
  if (month == 0) { month = 1; changed = true; }
  if (day == 0) { day = 1; changed = true; }
  if (!changed) return v;
  return ((year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) | (min << 5) | (sec / 2);
}

// ---- TZipHeaderInfo -------------------------------------------------------

void TZipHeaderInfo::UpdateNameLength() {
  size_t n = directory_.size() + file_name_.size();
  // FileNameLength is 16 bits, so a longer path is recorded as 0xFFFF.
  FileNameLength = static_cast<uint16_t>(std::min<size_t>(n, 0xFFFF));
}

void TZipHeaderInfo::SetEntryFileName(const std::string& name) {
  // An unchanged name returns early without recomputing the length.
  if (name == file_name_) return;
  file_name_ = name;
  UpdateNameLength();
}

void TZipHeaderInfo::SetEntryDirectory(const std::string& dir) {
  if (dir == directory_) return;
  directory_ = dir;
  // Appending the separator keeps the rule that a non-empty directory ends with "\".
  if (!directory_.empty() && directory_.back() != '\\') directory_ += '\\';
  UpdateNameLength();
}

void TZipHeaderInfo::SetStoredPath(const std::string& path) {
  // Example: "docs\a.txt" splits at the "\" into directory "docs\" and name "a.txt"; a path with
  // no "\" or ":" becomes a bare name with an empty directory.
  size_t cut = path.find_last_of("\\:");
  if (cut == std::string::npos) {
    SetEntryDirectory("");
    SetEntryFileName(path);
  } else {
    SetEntryDirectory(path.substr(0, cut + 1));
    SetEntryFileName(path.substr(cut + 1));
  }
}

TZip64Info& TZipHeaderInfo::EnsureZip64() {
  if (!Zip64Info) Zip64Info = std::make_unique<TZip64Info>();
  return *Zip64Info;
}

uint64_t TZipHeaderInfo::CompressedSize64() const {
  // The Zip64 value is used only when the 32-bit field holds its sentinel and a Zip64 record
  // exists; otherwise the 32-bit field is returned even if it is the sentinel.
  return CompressedSize == 0xFFFFFFFF && Zip64Info ? Zip64Info->CompressedSize : CompressedSize;
}
uint64_t TZipHeaderInfo::UncompressedSize64() const {
  return UncompressedSize == 0xFFFFFFFF && Zip64Info ? Zip64Info->UncompressedSize : UncompressedSize;
}
uint64_t TZipHeaderInfo::LocalHeaderOffset64() const {
  return LocalHeaderOffset == 0xFFFFFFFF && Zip64Info ? Zip64Info->LocalHeaderOffset : LocalHeaderOffset;
}
uint32_t TZipHeaderInfo::DiskNumberStart32() const {
  return DiskNumberStart == 0xFFFF && Zip64Info ? Zip64Info->DiskNumberStart : DiskNumberStart;
}

namespace {
// A value of exactly 0xFFFFFFFF must also move to Zip64, because the 32-bit field would otherwise
// read back as the sentinel.
bool NeedsZip64(uint64_t v) { return (v >> 32) != 0 || static_cast<uint32_t>(v) == 0xFFFFFFFF; }
}  // namespace

void TZipHeaderInfo::SetCompressedSize64(uint64_t v) {
  if (NeedsZip64(v)) {
    EnsureZip64().CompressedSize = v;
    CompressedSize = 0xFFFFFFFF;
  } else {
    CompressedSize = static_cast<uint32_t>(v);
  }
}
void TZipHeaderInfo::SetUncompressedSize64(uint64_t v) {
  if (NeedsZip64(v)) {
    EnsureZip64().UncompressedSize = v;
    UncompressedSize = 0xFFFFFFFF;
  } else {
    UncompressedSize = static_cast<uint32_t>(v);
  }
}
void TZipHeaderInfo::SetLocalHeaderOffset64(uint64_t v) {
  if (NeedsZip64(v)) {
    EnsureZip64().LocalHeaderOffset = v;
    LocalHeaderOffset = 0xFFFFFFFF;
  } else {
    LocalHeaderOffset = static_cast<uint32_t>(v);
  }
}

void TZipHeaderInfo::Assign(const TZipHeaderInfo& s) {
  if (&s == this) return;
  VersionMadeBy = s.VersionMadeBy;
  VersionNeeded = s.VersionNeeded;
  GeneralFlags = s.GeneralFlags;
  CompressionMethod = s.CompressionMethod;
  DosDateTime = s.DosDateTime;
  Crc32 = s.Crc32;
  // The owned Zip64 record and comment are deep-copied, so the two headers share no pointers
  // afterwards.
  Zip64Info = s.Zip64Info ? std::make_unique<TZip64Info>(*s.Zip64Info) : nullptr;
  CompressedSize = s.CompressedSize;
  UncompressedSize = s.UncompressedSize;
  CentralExtraLength = s.CentralExtraLength;
  LocalExtraLength = s.LocalExtraLength;
  FileCommentLength = s.FileCommentLength;
  DiskNumberStart = s.DiskNumberStart;
  InternalAttributes = s.InternalAttributes;
  ExternalAttributes = s.ExternalAttributes;
  LocalHeaderOffset = s.LocalHeaderOffset;
  CentralHeaderPos = s.CentralHeaderPos;
  directory_ = s.directory_;
  file_name_ = s.file_name_;
  FileNameLength = s.FileNameLength;
  FileComment = s.FileComment ? std::make_unique<std::string>(*s.FileComment) : nullptr;
  Selected = s.Selected;
}

std::string TZipHeaderInfo::DecodeName(const std::string& raw, bool utf8_flag) const {
  // Code page 936 is both the OEM and the ANSI code page of the system: the
  // OEM-to-ANSI step that NameConversion asks for is the identity, and the
  // one conversion left is from 936 to the program's UTF-8.
  std::string name = utf8_flag ? SanitizeUtf8(raw) : DecodeCp936(raw);
  // Turning "/" into "\" is what lets SetStoredPath split the path into directory and name.
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

void TZipHeaderInfo::ParseZip64Extra(const uint8_t* data, size_t length) {
  size_t off = 0;
  // Walks tag/size blocks; a block that claims more bytes than remain is clipped to the buffer by
  // end.
  while (off + 4 <= length) {
    uint16_t tag = GetU16(data + off);
    size_t size = GetU16(data + off + 2);
    size_t start = off + 4;
    size_t end = std::min(length, start + size);
    // Values in a tag-1 block appear in fixed order and only for fields that hold their sentinel.
    // Example: if only the uncompressed size and the offset are 0xFFFFFFFF, the first 8 bytes are
    // the size and the next 8 the offset. A value that does not fit before end is skipped and
    // keeps its old content.
    if (tag == 1) {
      size_t p = start;
      auto take64 = [&](uint64_t& dst) {
        if (p + 8 <= end) { dst = GetU64(data + p); p += 8; return true; }
        return false;
      };
      TZip64Info& z = EnsureZip64();
      z.Size = static_cast<uint16_t>(size);
      if (UncompressedSize == 0xFFFFFFFF) take64(z.UncompressedSize);
      if (CompressedSize == 0xFFFFFFFF) take64(z.CompressedSize);
      if (LocalHeaderOffset == 0xFFFFFFFF) take64(z.LocalHeaderOffset);
      if (DiskNumberStart == 0xFFFF && p + 4 <= end) {
        z.DiskNumberStart = GetU32(data + p);
        p += 4;
      }
    }
    // The next block starts after this one's declared size, also after a
    // Zip64 block that holds more values than the sentinels asked for.
    off = start + size;
  }
}

bool TZipHeaderInfo::ReadCentralHeader(TBufferStream*& stream, const NextPartHook& next_part) {
  const int64_t p = static_cast<int64_t>(stream->Position());
  uint8_t h[kCentralHeaderSize];
  size_t got = stream->Read(h, kCentralHeaderSize);
  static const uint8_t kSig[4] = {0x50, 0x4B, 0x01, 0x02};
  bool switched = false;
  // A short read that is empty or begins with the central signature is taken as a header split
  // across two parts; the rest is read from the next part.
  if (got < kCentralHeaderSize && next_part &&
      (got == 0 || std::memcmp(h, kSig, std::min<size_t>(got, 4)) == 0)) {
    TBufferStream* next = next_part();
    if (next) {
      // The caller's pointer is replaced, so after return it reads from the new part.
      stream = next;
      switched = true;
      got += stream->Read(h + got, kCentralHeaderSize - got);
    }
  }
  if (got < kCentralHeaderSize || GetU32(h) != kSigCentral) {
    // The saved position belongs to the old stream, so it is restored only when no switch
    // happened.
    if (!switched) stream->Seek(p, 0);
    return false;
  }
  const uint16_t n = GetU16(h + 28);
  std::string raw(n, '\0');
  if (n > 0 && stream->Read(raw.data(), n) < n) {
    if (!switched) stream->Seek(p, 0);
    return false;
  }
  const uint16_t made_by = GetU16(h + 4);
  const uint16_t flags = GetU16(h + 8);
  std::string name = DecodeName(raw, (flags & kFlagUtf8) != 0);

  // Fields are assigned only after every read has succeeded, so a failed read leaves the record
  // unchanged.
  VersionMadeBy = made_by;
  VersionNeeded = GetU16(h + 6);
  GeneralFlags = flags;
  CompressionMethod = GetU16(h + 10);
  DosDateTime = FixDosDateTime(GetU32(h + 12));
  Crc32 = GetU32(h + 16);
  CompressedSize = GetU32(h + 20);
  UncompressedSize = GetU32(h + 24);
  CentralExtraLength = GetU16(h + 30);
  FileCommentLength = GetU16(h + 32);
  DiskNumberStart = GetU16(h + 34);
  InternalAttributes = GetU16(h + 36);
  ExternalAttributes = GetU32(h + 38);
  LocalHeaderOffset = GetU32(h + 42);
  // The Zip64 record is cleared first, so ParseZip64Extra below sees only this header's sentinels.
  Zip64Info.reset();
  SetStoredPath(name);
  FileComment.reset();
  Selected = false;
  CentralHeaderPos = switched ? 0 : p;

  if (CentralExtraLength > 0) {
    ExtraFieldPos = static_cast<int64_t>(stream->Position());
    ExtraFieldLength = CentralExtraLength;
    std::vector<uint8_t> extra(CentralExtraLength);
    size_t have = stream->Read(extra.data(), extra.size());
    ParseZip64Extra(extra.data(), have);
    // The stream goes back to the start of the extra field, and ExtraFieldPos and ExtraFieldLength
    // record where it lies. The caller moves past the extra field and the comment itself.
    stream->Seek(ExtraFieldPos, 0);
  }
  return true;
}

bool TZipHeaderInfo::ReadLocalHeader(TBufferStream& stream) {
  const int64_t p = static_cast<int64_t>(stream.Position());
  uint8_t h[kLocalHeaderSize];
  if (stream.Read(h, kLocalHeaderSize) < kLocalHeaderSize || GetU32(h) != kSigLocal) {
    stream.Seek(p, 0);
    return false;
  }
  const uint16_t n = GetU16(h + kLocalNameLengthAt);
  std::string raw(n, '\0');
  if (n > 0 && stream.Read(raw.data(), n) < n) {
    stream.Seek(p, 0);
    return false;
  }
  const uint16_t flags = GetU16(h + 6);
  // A local header has no made-by, attribute, disk or comment fields, so those are zeroed.
  VersionMadeBy = 0;
  VersionNeeded = GetU16(h + 4);
  GeneralFlags = flags;
  CompressionMethod = GetU16(h + 8);
  DosDateTime = FixDosDateTime(GetU32(h + 10));
  Crc32 = GetU32(h + 14);
  CompressedSize = GetU32(h + 18);
  UncompressedSize = GetU32(h + 22);
  LocalExtraLength = GetU16(h + kLocalExtraLengthAt);
  CentralExtraLength = 0;
  FileCommentLength = 0;
  DiskNumberStart = 0;
  InternalAttributes = 0;
  ExternalAttributes = 0;
  CentralHeaderPos = 0;
  LocalHeaderOffset = 0;
  Zip64Info.reset();
  // The header's own stream position becomes its offset, moved into Zip64 above 0xFFFFFFFE.
  if (static_cast<uint64_t>(p) > 0xFFFFFFFEull) SetLocalHeaderOffset64(static_cast<uint64_t>(p));
  else LocalHeaderOffset = static_cast<uint32_t>(p);
  SetStoredPath(DecodeName(raw, (flags & kFlagUtf8) != 0));
  FileComment.reset();
  Selected = false;

  if (LocalExtraLength > 0) {
    const int64_t extra_pos = static_cast<int64_t>(stream.Position());
    uint8_t e[32];
    // Only a tag-1 block at the very start of the extra field is taken, read as the full
    // four-value layout.
    if (stream.Read(e, 32) == 32 && GetU16(e) == 1) {
      auto z = std::make_unique<TZip64Info>();
      z->Tag = 1;
      z->Size = GetU16(e + 2);
      z->UncompressedSize = GetU64(e + 4);
      z->CompressedSize = GetU64(e + 12);
      z->LocalHeaderOffset = GetU64(e + 20);
      z->DiskNumberStart = GetU32(e + 28);
      // With the sentinel stored, the real header position p overrides the offset read from the
      // extra block.
      if (LocalHeaderOffset == 0xFFFFFFFF) z->LocalHeaderOffset = static_cast<uint64_t>(p);
      Zip64Info = std::move(z);
    }
    stream.Seek(extra_pos, 0);
  }
  return true;
}

// ---- TEndCentral ----------------------------------------------------------

void TEndCentral::Reset() {
  Signature = kSigEndCentral;
  ThisDisk = CentralStartDisk = EntriesThisDisk = TotalEntries = 0;
  CentralSize = CentralOffset = 0;
  ArchiveCommentLength = 0;
  ArchiveComment.reset();
  ArchiveCommentPos = 0;
  Modified = false;
}

uint8_t* TEndCentral::EnsureZip64End() {
  if (!Zip64End) {
    Zip64End = std::make_unique<uint8_t[]>(56);
    std::memset(Zip64End.get(), 0, 56);
    PutU32(Zip64End.get(), kSigZip64End);
    // The size field is 44, the 56-byte record minus its 12 bytes of signature and size; bytes 12
    // and 14 set both version fields to 45.
    PutU64(Zip64End.get() + 4, 44);
    Zip64End[12] = 45;
    Zip64End[14] = 45;
  }
  return Zip64End.get();
}

uint32_t TEndCentral::ThisDisk32() const {
  // Zip64 end record offsets used here: 16 is this disk, 20 the disk where the central directory
  // starts, 32 the total entries, 48 the central directory offset.
  return ThisDisk == 0xFFFF && Zip64End ? GetU32(Zip64End.get() + 16) : ThisDisk;
}
uint32_t TEndCentral::CentralStartDisk32() const {
  return CentralStartDisk == 0xFFFF && Zip64End ? GetU32(Zip64End.get() + 20) : CentralStartDisk;
}
uint64_t TEndCentral::TotalEntries64() const {
  return TotalEntries == 0xFFFF && Zip64End ? GetU64(Zip64End.get() + 32) : TotalEntries;
}
uint64_t TEndCentral::CentralOffset64() const {
  return CentralOffset == 0xFFFFFFFF && Zip64End ? GetU64(Zip64End.get() + 48) : CentralOffset;
}
void TEndCentral::SetThisDisk(uint32_t v) {
  if (v >= 0xFFFF) {
    PutU32(EnsureZip64End() + 16, v);
    ThisDisk = 0xFFFF;
  } else {
    ThisDisk = static_cast<uint16_t>(v);
  }
}
void TEndCentral::SetTotalEntries(uint64_t v) {
  if (v >= 0xFFFF) {
    PutU64(EnsureZip64End() + 32, v);
    TotalEntries = 0xFFFF;
  } else {
    TotalEntries = static_cast<uint16_t>(v);
  }
}
void TEndCentral::SetCentralOffset(uint64_t v) {
  if (v >= 0xFFFFFFFF) {
    PutU64(EnsureZip64End() + 48, v);
    CentralOffset = 0xFFFFFFFF;
  } else {
    CentralOffset = static_cast<uint32_t>(v);
  }
}

bool TEndCentral::FindEndOfCentral(TBufferStream& stream) {
  // Zip64 copies from an earlier archive must not lend it their values.
  Zip64End.reset();
  Zip64Locator.reset();
  const uint64_t size = stream.Size();
  // An empty stream counts as found and returns with the fields left as they were.
  if (size == 0) return true;
  if (size < kEndCentralSize) return false;
  // 65557 is the 22-byte record plus the largest comment, 65535 bytes, so the record must start
  // inside this window.
  const size_t window = static_cast<size_t>(std::min<uint64_t>(65557, size));
  std::vector<uint8_t> buf(window);
  stream.Seek(static_cast<int64_t>(size - window), 0);
  if (stream.Read(buf.data(), window) < window) return false;
  // The scan runs backward from the last position where a whole record fits, so the signature
  // nearest the end wins.
  size_t pos = window - kEndCentralSize;
  for (;;) {
    if (buf[pos] == 0x50 && buf[pos + 1] == 0x4B && buf[pos + 2] == 0x05 && buf[pos + 3] == 0x06) break;
    if (pos == 0) return false;
    --pos;
  }
  const uint8_t* r = buf.data() + pos;
  Signature = GetU32(r);
  ThisDisk = GetU16(r + 4);
  CentralStartDisk = GetU16(r + 6);
  EntriesThisDisk = GetU16(r + 8);
  TotalEntries = GetU16(r + 10);
  CentralSize = GetU32(r + 12);
  CentralOffset = GetU32(r + 16);
  ArchiveCommentLength = GetU16(r + 20);
  // Absolute position right after the record. Example: size 100 with the record at window position
  // 78 gives 100 - 100 + 78 + 22 = 100.
  ArchiveCommentPos = static_cast<int64_t>(size - window + pos + kEndCentralSize);
  // The Zip64 locator, when present, sits directly before the end record; its bytes 8 to 15 hold
  // the Zip64 end record's offset.
  if (pos >= 20 && GetU32(r - 20) == kSigZip64Locator) {
    Zip64Locator = std::make_unique<uint8_t[]>(20);
    std::memcpy(Zip64Locator.get(), r - 20, 20);
    uint64_t off = GetU64(r - 20 + 8);
    Zip64End = std::make_unique<uint8_t[]>(56);
    // The buffer is zeroed first, so an offset past the stream or a short read leaves zeros in
    // every field that was not read.
    std::memset(Zip64End.get(), 0, 56);
    if (off < size) {
      stream.Seek(static_cast<int64_t>(off), 0);
      stream.Read(Zip64End.get(), 56);
    }
  }
  return true;
}

}  // namespace vsu::zip
