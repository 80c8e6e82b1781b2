// ZIP records kept by the extraction component: one TZipHeaderInfo per
// archive entry and one TEndCentral for the end of the central directory,
// plus the readers of single headers and the DOS date-time repair.
//
// Record layouts (APPNOTE; little-endian):
//   end of central directory   22 bytes + comment, signature 0x06054B50
//   Zip64 end locator          20 bytes, signature 0x07064B50
//   Zip64 end record           first 56 bytes kept
//   central header             46 bytes + name + extra + comment, 0x02014B50
//   local header               30 bytes + name + extra, 0x04034B50
//   Zip64 extra (tag 1)        values only for fields holding their sentinel
//
// Invariants:
//  - a header read that fails leaves the stream at the header's start and the
//    record must not be used;
//  - every DOS date-time stored in a record went through FixDosDateTime;
//  - names are UTF-8 with "\" separators; EntryDirectory is empty or ends
//    with "\"; FileNameLength is the byte length of directory + file name;
//  - no length read from the archive is trusted: every read is checked for
//    the bytes it actually delivered.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "zip/buffered_stream.h"
#include "zip/zip_format.h"

namespace vsu::zip {

enum TOEMConvert { oemAlways, oemNever, oemFlexible };

inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t GetU64(const uint8_t* p) {
  return static_cast<uint64_t>(GetU32(p)) | (static_cast<uint64_t>(GetU32(p + 4)) << 32);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Repairs an invalid DOS date-time (see the .cpp); a valid one is unchanged.
uint32_t FixDosDateTime(uint32_t dos_date_time);

struct TZip64Info {
  uint16_t Tag = 1;
  uint16_t Size = 0;
  uint64_t UncompressedSize = 0;
  uint64_t CompressedSize = 0;
  uint64_t LocalHeaderOffset = 0;
  uint32_t DiskNumberStart = 0;
};

class TZipHeaderInfo {
 public:
  // Opens the next part of a multi-part archive and returns its stream, or
  // raises; used when a central header runs over the end of a part.
  using NextPartHook = std::function<TBufferStream*()>;

  TZipHeaderInfo() = default;
  TZipHeaderInfo(const TZipHeaderInfo&) = delete;
  TZipHeaderInfo& operator=(const TZipHeaderInfo&) = delete;

  uint16_t VersionMadeBy = 45;
  uint16_t VersionNeeded = 20;
  uint16_t GeneralFlags = 0;
  uint16_t CompressionMethod = 8;
  uint32_t DosDateTime = 0;
  uint32_t Crc32 = 0xFFFFFFFF;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint16_t FileNameLength = 0;
  uint16_t CentralExtraLength = 0;
  uint16_t LocalExtraLength = 0;
  uint16_t FileCommentLength = 0;
  uint16_t DiskNumberStart = 0;
  uint16_t InternalAttributes = 1;
  uint32_t ExternalAttributes = 32;
  uint32_t LocalHeaderOffset = 0;
  int64_t CentralHeaderPos = 0;
  std::unique_ptr<TZip64Info> Zip64Info;
  std::unique_ptr<std::string> FileComment;
  bool Selected = false;
  TOEMConvert NameConversion = oemNever;
  int64_t ExtraFieldPos = 0;
  uint16_t ExtraFieldLength = 0;

  const std::string& EntryFileName() const { return file_name_; }
  const std::string& EntryDirectory() const { return directory_; }
  std::string StoredPath() const { return directory_ + file_name_; }
  void SetEntryFileName(const std::string& name);
  void SetEntryDirectory(const std::string& dir);
  // Splits a "\"-separated path after its last "\" or ":".
  void SetStoredPath(const std::string& path);

  // 64-bit accessors: the 32-bit (16-bit) field unless it holds its sentinel.
  uint64_t CompressedSize64() const;
  uint64_t UncompressedSize64() const;
  uint64_t LocalHeaderOffset64() const;
  uint32_t DiskNumberStart32() const;
  void SetCompressedSize64(uint64_t v);
  void SetUncompressedSize64(uint64_t v);
  void SetLocalHeaderOffset64(uint64_t v);

  bool Encrypted() const { return (GeneralFlags & kFlagEncrypted) != 0; }
  unsigned HostSystem() const { return VersionMadeBy >> 8; }

  // Copies every field except NameConversion and ExtraFieldPos.
  void Assign(const TZipHeaderInfo& src);

  bool ReadCentralHeader(TBufferStream*& stream, const NextPartHook& next_part = nullptr);
  bool ReadLocalHeader(TBufferStream& stream);
  void ParseZip64Extra(const uint8_t* data, size_t length);

 private:
  TZip64Info& EnsureZip64();
  void UpdateNameLength();
  // Decodes raw name bytes into UTF-8 text with "\" separators.
  std::string DecodeName(const std::string& raw, bool utf8_flag) const;
  std::string file_name_;
  std::string directory_;
};

class TEndCentral {
 public:
  TEndCentral() { Reset(); }
  TEndCentral(const TEndCentral&) = delete;
  TEndCentral& operator=(const TEndCentral&) = delete;

  uint32_t Signature = kSigEndCentral;
  uint16_t ThisDisk = 0;
  uint16_t CentralStartDisk = 0;
  uint16_t EntriesThisDisk = 0;
  uint16_t TotalEntries = 0;
  uint32_t CentralSize = 0;
  uint32_t CentralOffset = 0;
  uint16_t ArchiveCommentLength = 0;
  std::unique_ptr<std::string> ArchiveComment;
  int64_t ArchiveCommentPos = 0;
  bool Modified = false;
  std::unique_ptr<uint8_t[]> Zip64End;      // 56 bytes
  std::unique_ptr<uint8_t[]> Zip64Locator;  // 20 bytes

  void Reset();
  bool FindEndOfCentral(TBufferStream& stream);

  uint32_t ThisDisk32() const;
  uint32_t CentralStartDisk32() const;
  uint64_t TotalEntries64() const;
  uint64_t CentralOffset64() const;
  void SetThisDisk(uint32_t v);
  void SetTotalEntries(uint64_t v);
  void SetCentralOffset(uint64_t v);

 private:
  uint8_t* EnsureZip64End();
};

}  // namespace vsu::zip
