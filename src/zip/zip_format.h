// The fixed numbers of the ZIP format (APPNOTE) as this component uses
// them: record signatures and fixed header sizes, the general-purpose flag
// bits, the compression method ids.
//
// Owns no code. Every file that reads a header, tests a flag or dispatches
// on a method takes the value from here, so a bit is named once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vsu::zip {

// ---- Record signatures (little-endian "PK.." words) ------------------------

inline constexpr uint32_t kSigLocal = 0x04034B50;
inline constexpr uint32_t kSigCentral = 0x02014B50;
inline constexpr uint32_t kSigEndCentral = 0x06054B50;
inline constexpr uint32_t kSigZip64End = 0x06064B50;
inline constexpr uint32_t kSigZip64Locator = 0x07064B50;
inline constexpr uint32_t kSigDataDescriptor = 0x08074B50;

// ---- Fixed parts of the records -------------------------------------------

inline constexpr size_t kLocalHeaderSize = 30;
// Offsets inside the local header of the two lengths that place the data.
inline constexpr size_t kLocalNameLengthAt = 26;
inline constexpr size_t kLocalExtraLengthAt = 28;
inline constexpr size_t kCentralHeaderSize = 46;
inline constexpr size_t kEndCentralSize = 22;
// CRC-32, compressed size, uncompressed size (after the optional signature).
inline constexpr size_t kDataDescriptorSize = 12;

// ---- General-purpose flag bits --------------------------------------------

// Bit 0: the entry's data are encrypted.
inline constexpr uint16_t kFlagEncrypted = 0x0001;
// Bit 1, method 6: 8 KiB dictionary instead of 4 KiB.
inline constexpr uint16_t kFlagImplodeLargeWindow = 0x0002;
// Bit 2, method 6: three Shannon-Fano trees (a literal tree) instead of two.
inline constexpr uint16_t kFlagImplodeLiteralTree = 0x0004;
// Bit 3: CRC-32 and sizes follow the data in a data descriptor.
inline constexpr uint16_t kFlagDataDescriptor = 0x0008;
// Bit 11: name (and comment) are UTF-8.
inline constexpr uint16_t kFlagUtf8 = 0x0800;

// ---- Compression methods ---------------------------------------------------

inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodShrunk = 1;
inline constexpr uint16_t kMethodReduced1 = 2;  // reduced with factors 1 to 4: 2 .. 5
inline constexpr uint16_t kMethodReduced4 = 5;
inline constexpr uint16_t kMethodImploded = 6;
inline constexpr uint16_t kMethodDeflated = 8;

}  // namespace vsu::zip
