// index_key.h: the bytes of an index entry's key, derived from row values.
//
// An entry key is the concatenation, over the index's columns, of
//   null:      0x00 (ascending) / 0xFF (descending), nothing else;
//   non-null:  0x7F (ascending) / 0x80 (descending), then the value bytes.
// Value bytes, ascending form (descending inverts them, with the exceptions
// noted):
//   Byte                    the byte
//   Integer, Long, Currency big-endian two's complement, top bit flipped
//   Single, Double, Date    big-endian IEEE; sign clear: top bit flipped,
//                           sign set: every byte inverted
//   Boolean                 never null: 0x00 true, 0xFF false (desc swapped)
//   Binary, GUID            8-byte groups each followed by 0x09, the last
//                           zero-padded and followed by its length 1..8;
//                           descending leaves the 0x09 bytes as they are.
//                           GUIDs in canonical (big-endian field) order.
//   Decimal                 sign byte + 16-byte big-endian magnitude; if
//                           negative == ascending every byte is inverted;
//                           then byte 0 = 0xFF positive, 0x00 negative
//   Text, Memo              General (legacy) sort key (collation.h)
// A key is "not derivable" when a column's value cannot be encoded by our
// rules: a text column in a sort order other than General (legacy, LCID
// 1033 version 0), a character our collation does not cover, or a type
// that is not indexable (OLE, unknown).  Such keys must be reported as
// unverified, never compared, and never written.
// The Chinese orders 2052 (PRC) and 1028 (Taiwan), version 0, are known
// only for ASCII text, whose keys equal General's (compared on real
// files); a value with any other character is not derivable there.
// Keys are stored whole: Access 2003 wrote a 685-byte key into a Jet 4
// index (testUnicodeCompV2003, the U+0001..U+00FF value).  The 510-byte cap
// with a checksum of the dropped bytes (CapIndexKey) is what the later ACE
// engine does; it is kept here, tested, for that format only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/table_def.h"
#include "jet/value.h"

namespace vsu::jet {

inline constexpr uint8_t kKeyAscStart = 0x7F;
inline constexpr uint8_t kKeyDescStart = 0x80;
inline constexpr uint8_t kKeyAscNull = 0x00;
inline constexpr uint8_t kKeyDescNull = 0xFF;

// Sort order of Jet 4's "General" (legacy) text keys.
inline constexpr uint16_t kGeneralSortLcid = 1033;
inline constexpr uint8_t kGeneralLegacySortVersion = 0;

// Chinese sort orders whose ASCII keys equal General's.
inline constexpr uint16_t kChineseSimplifiedSortLcid = 2052;
inline constexpr uint16_t kChineseTraditionalSortLcid = 1028;

// ACE format: longest key stored unchanged; a longer one keeps its first
// 508 bytes and gets a 2-byte checksum of the rest.  Not applied to Jet 4.
inline constexpr size_t kMaxStoredKeyBytes = 510;
inline constexpr size_t kTruncatedKeyKeptBytes = 508;

struct KeyResult {
  bool derived = true;
  std::string why;  // when !derived: what made the key underivable
};

// Appends one column's part of a key (flag byte and value bytes) for the
// value `v` of column `col`.  On failure the bytes appended so far are
// unspecified and the result says why.
KeyResult AppendColumnKey(const ColumnDef& col, bool ascending, const Value& v,
                          std::vector<uint8_t>& out);

// Builds the entry key of index `index` for one decoded row (`row` holds
// the table's values in display order, as the row decoder yields them).
// Sets `*skip` when the row has no entry (an "ignore nulls" index whose
// columns are all null).
KeyResult BuildIndexKey(const TableDef& def, const RealIndexDef& index,
                        const std::vector<Value>& row, std::vector<uint8_t>& out,
                        bool* skip);

// Whether `col` is a text column whose keys we can derive for every value
// our collation covers (General legacy order).
bool TextSortOrderSupported(const ColumnDef& col);

// Whether `col` is in a Chinese order (2052 or 1028, version 0) whose keys
// we derive for ASCII-only values.
bool ChineseAsciiSortOrder(const ColumnDef& col);

// The checksum Jet stores for the bytes dropped from an over-long key:
// crc = 0; per dropped byte b: crc ^= b << 8, then, except after the last
// byte, crc = (crc >> 8) ^ T[crc & 0xFF], with T linear over GF(2) given by
// its values at the eight single bits.
uint16_t DroppedKeyChecksum(std::span<const uint8_t> dropped);

// Applies ACE's 510-byte cap to a whole entry key (all columns; the row
// pointer is not part of it).  Jet 4 files keep longer keys whole.
void CapIndexKey(std::vector<uint8_t>& key);

}  // namespace vsu::jet
