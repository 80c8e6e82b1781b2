// collation.cpp: the General (legacy) sort-key codes and key assembly.
//
// The codes are described, not listed: a sorted table of runs, each run a
// range of UTF-16 units with one class and an arithmetic rule for its inline
// code (base + step * ((unit - lo) / rep)), a short cycle of extra bytes and
// kana flags (for runs that alternate plain/voiced or small/normal forms),
// or an alias to an earlier range with identical codes (lower case to upper
// case, katakana to hiragana, fullwidth to ASCII).  The unified and
// compatibility ideographs form one ascending sequence of 2-byte codes whose
// low byte runs 0x02..0xFF; it is described by its first ordinal and the few
// places where the sequence skips ordinals.
//
// Provenance: the runs were worked out by comparing against the General
// (legacy) code tables that Jackcess publishes (Apache License 2.0); the
// tests check every covered unit against those tables, read from the shared
// reference folder at test time.  The product's third-party notices should
// name Jackcess for this derivation.
//
// Key assembly (per value):
//   flag byte (written by the caller), inline codes, 0x01,
//   [extra bytes: 0x02 for each earlier character without one; trailing
//    0x00..0x02 trimmed],
//   [if flags or unprintables: 01 01, packed flags + FF 02 80 FF 80 (+FF),
//    01 + per unprintable: BE16 (7 + 4*pos) | 0x8000, 0x06, code],
//   0x00.  Descending: one more 0x00 before the final one, and every byte
//   of the body up to that point inverted.
#include "jet/collation.h"

#include <algorithm>
#include <iterator>

namespace vsu::jet {
namespace {

// Kinds of run. FromRule turns each kind except kAlias into the CollationClass with the same role.
// A kAlias run has no code of its own, and GeneralLegacyCode replaces it with the run that holds
// the aliased unit.
enum RuleKind : uint8_t {
  kIgnored, kSimple, kIntl, kUnprint, kUnprintExt, kIntlExt, kAlias,
};

// One run of units.  For kAlias, `base` is the first unit of the earlier
// range whose codes this range repeats.  Otherwise the run's n-th unit has
// the inline value base + step * (n / rep) (`width` bytes, big-endian; for
// kUnprint the unprintable code, for kUnprintExt the modifier) and the extra
// byte and flag extra[n % rep], flag[n % rep].
struct Rule {
  // Inclusive first and last UTF-16 unit of the run. RulesSorted checks that lo <= hi and that
  // each run starts after the previous one ends, and FindRule's binary search depends on both.
  uint16_t lo, hi;
  // Selects which fields FromRule reads. kIgnored reads none and kSimple reads the inline value.
  // kIntl also reads extra, and kIntlExt reads extra and flag. kUnprint and kUnprintExt read the
  // value as a single byte.
  RuleKind kind;
  // Number of inline bytes that set_inline writes. A width of 2 writes the value high byte first,
  // and a width of 1 writes only its low byte. Ignored, unprintable and alias runs never reach
  // set_inline, so their width is not used.
  uint8_t width;
  // Value for the run's first unit. For kAlias it is instead the first unit of the range whose
  // codes this run repeats. A two-byte value such as 0x7F02 ends up in the key as 7F 02.
  uint16_t base;
  // Added once for each completed cycle of rep units. A step of 0 gives every unit in the run the
  // same value, as in the single-unit runs.
  uint8_t step;
  // Length of the cycle, 1 to 3 as RulesSorted enforces. Because of that, n / rep never divides by
  // zero and n % rep stays inside the extra and flag arrays.
  uint8_t rep;
  // Extra byte for each position in the cycle. A 0 means the unit adds no extra byte, and
  // AppendGeneralLegacyTextKey tests for that 0 before touching the extra section.
  uint8_t extra[3];
  // Flag for each cycle position, read only for kIntlExt. AppendGeneralLegacyTextKey keeps the
  // nonzero flags in text order and drops trailing ones equal to 3 before packing them.
  uint8_t flag[3];
};

// Runs sorted by lo with no overlap, searched by FindRule; units between runs have no code. Worked
// example: 'E' (0x45) falls in {0x43..0x4A, base 0x4D, step 2, rep 1}, so n = 2 and the value is
// 0x4D + 2 * 2 = 0x51, one byte. 'e' (0x65) is in the alias run {0x61..0x7A -> 0x41}, maps to 0x41
// + 4 = 0x45 and gets the same 0x51. For a cycle: U+00C1 is n = 1 of {0xC0..0xC2, base 0x4A, step
// 0, rep 3}, giving value 0x4A and extra[1] = 0x0E.
constexpr Rule kRules[] = {
    // Latin-1: controls are unprintable, ASCII letters share one code per case pair,
    // accented letters are the base letter plus an extra byte for the accent.
    {0x0000, 0x0000, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0001, 0x0008, kUnprint, 1, 0x0003, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0009, 0x000D, kSimple, 2, 0x0803, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x000E, 0x001F, kUnprint, 1, 0x000B, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0020, 0x0021, kSimple, 1, 0x0007, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0022, 0x0026, kSimple, 1, 0x000A, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0027, 0x0027, kUnprint, 1, 0x0080, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0028, 0x002A, kSimple, 1, 0x0014, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x002B, 0x002B, kSimple, 1, 0x002C, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x002C, 0x002C, kSimple, 1, 0x001A, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x002D, 0x002D, kUnprint, 1, 0x0082, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x002E, 0x002F, kSimple, 1, 0x001C, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0030, 0x0039, kSimple, 1, 0x0036, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x003A, 0x003B, kSimple, 1, 0x0020, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x003C, 0x003E, kSimple, 1, 0x002E, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x003F, 0x0040, kSimple, 1, 0x0024, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0041, 0x0042, kSimple, 1, 0x004A, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0043, 0x004A, kSimple, 1, 0x004D, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x004B, 0x0051, kSimple, 1, 0x005C, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0052, 0x0058, kSimple, 1, 0x0069, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0059, 0x005A, kSimple, 1, 0x0076, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x005B, 0x005C, kSimple, 1, 0x0027, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x005D, 0x005D, kSimple, 1, 0x002A, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x005E, 0x005F, kSimple, 2, 0x2B02, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0060, 0x0060, kSimple, 2, 0x2B07, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0061, 0x007A, kAlias, 0, 0x0041, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x007B, 0x007E, kSimple, 2, 0x2B09, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x007F, 0x009F, kUnprint, 1, 0x001D, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00A0, 0x00A0, kSimple, 2, 0x0802, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00A1, 0x00A1, kSimple, 2, 0x2B10, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00A2, 0x00A5, kSimple, 2, 0x34A6, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00A6, 0x00A6, kSimple, 2, 0x2B11, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00A7, 0x00A7, kSimple, 2, 0x34AA, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00A8, 0x00A8, kSimple, 2, 0x2B12, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00A9, 0x00A9, kSimple, 2, 0x34AB, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00AA, 0x00AA, kIntl, 1, 0x004A, 0, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0x00AB, 0x00AB, kSimple, 2, 0x3305, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00AC, 0x00AC, kSimple, 2, 0x34AC, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00AD, 0x00AD, kUnprint, 1, 0x0083, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00AE, 0x00AE, kSimple, 2, 0x34AD, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00AF, 0x00AF, kSimple, 2, 0x2B13, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00B0, 0x00B0, kSimple, 2, 0x34AE, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00B1, 0x00B1, kSimple, 2, 0x3304, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00B2, 0x00B3, kSimple, 1, 0x003A, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00B4, 0x00B4, kSimple, 2, 0x2B14, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00B5, 0x00B7, kSimple, 2, 0x34AF, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00B8, 0x00B8, kSimple, 2, 0x2B15, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00B9, 0x00B9, kSimple, 1, 0x0038, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00BA, 0x00BA, kIntl, 1, 0x0064, 0, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0x00BB, 0x00BB, kSimple, 2, 0x3307, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00BC, 0x00BC, kSimple, 2, 0x3712, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00BD, 0x00BD, kSimple, 2, 0x3716, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00BE, 0x00BE, kSimple, 2, 0x371A, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00BF, 0x00BF, kSimple, 2, 0x2B16, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00C0, 0x00C2, kIntl, 1, 0x004A, 0, 3, {0xF, 0xE, 0x12}, {0, 0, 0}},
    {0x00C3, 0x00C5, kIntl, 1, 0x004A, 0, 3, {0x19, 0x13, 0x1A}, {0, 0, 0}},
    {0x00C6, 0x00C6, kSimple, 2, 0x4A51, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00C7, 0x00C7, kIntl, 1, 0x004D, 0, 1, {0x1C, 0, 0}, {0, 0, 0}},
    {0x00C8, 0x00CA, kIntl, 1, 0x0051, 0, 3, {0xF, 0xE, 0x12}, {0, 0, 0}},
    {0x00CB, 0x00CB, kIntl, 1, 0x0051, 0, 1, {0x13, 0, 0}, {0, 0, 0}},
    {0x00CC, 0x00CE, kIntl, 1, 0x0059, 0, 3, {0xF, 0xE, 0x12}, {0, 0, 0}},
    {0x00CF, 0x00CF, kIntl, 1, 0x0059, 0, 1, {0x13, 0, 0}, {0, 0, 0}},
    {0x00D0, 0x00D0, kIntl, 1, 0x004F, 0, 1, {0x68, 0, 0}, {0, 0, 0}},
    {0x00D1, 0x00D1, kIntl, 1, 0x0062, 0, 1, {0x19, 0, 0}, {0, 0, 0}},
    {0x00D2, 0x00D4, kIntl, 1, 0x0064, 0, 3, {0xF, 0xE, 0x12}, {0, 0, 0}},
    {0x00D5, 0x00D6, kIntl, 1, 0x0064, 0, 2, {0x19, 0x13, 0}, {0, 0, 0}},
    {0x00D7, 0x00D7, kSimple, 2, 0x3309, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00D8, 0x00D8, kIntl, 1, 0x0064, 0, 1, {0x21, 0, 0}, {0, 0, 0}},
    {0x00D9, 0x00DB, kIntl, 1, 0x006F, 0, 3, {0xF, 0xE, 0x12}, {0, 0, 0}},
    {0x00DC, 0x00DC, kIntl, 1, 0x006F, 0, 1, {0x13, 0, 0}, {0, 0, 0}},
    {0x00DD, 0x00DD, kIntl, 1, 0x0076, 0, 1, {0xE, 0, 0}, {0, 0, 0}},
    {0x00DE, 0x00DE, kSimple, 2, 0x6D57, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00DF, 0x00DF, kSimple, 2, 0x6B6B, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00E0, 0x00F6, kAlias, 0, 0x00C0, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00F7, 0x00F7, kSimple, 2, 0x330A, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00F8, 0x00FE, kAlias, 0, 0x00D8, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x00FF, 0x00FF, kIntl, 1, 0x0076, 0, 1, {0x13, 0, 0}, {0, 0, 0}},
    // Greek.
    {0x0370, 0x0372, kUnprintExt, 1, 0x0091, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0373, 0x0373, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0374, 0x0375, kSimple, 2, 0x2B1E, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0376, 0x0379, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x037A, 0x037A, kSimple, 2, 0x2B20, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x037B, 0x037D, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x037E, 0x037E, kSimple, 2, 0x2B21, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x037F, 0x0383, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0384, 0x0385, kSimple, 2, 0x2B22, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0386, 0x0386, kIntl, 2, 0x790C, 0, 1, {0x5, 0, 0}, {0, 0, 0}},
    {0x0387, 0x0387, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0388, 0x038A, kIntl, 2, 0x7910, 2, 1, {0x5, 0, 0}, {0, 0, 0}},
    {0x038B, 0x038B, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x038C, 0x038C, kIntl, 2, 0x791A, 0, 1, {0x5, 0, 0}, {0, 0, 0}},
    {0x038D, 0x038D, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x038E, 0x038E, kIntl, 2, 0x791F, 0, 1, {0x5, 0, 0}, {0, 0, 0}},
    {0x038F, 0x038F, kIntl, 2, 0x7923, 0, 1, {0x5, 0, 0}, {0, 0, 0}},
    {0x0390, 0x0390, kIntl, 2, 0x7914, 0, 1, {0x16, 0, 0}, {0, 0, 0}},
    {0x0391, 0x03A1, kSimple, 2, 0x790C, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x03A2, 0x03A2, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x03A3, 0x03A9, kSimple, 2, 0x791D, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x03AA, 0x03AA, kIntl, 2, 0x7914, 0, 1, {0x13, 0, 0}, {0, 0, 0}},
    {0x03AB, 0x03AB, kIntl, 2, 0x791F, 0, 1, {0x13, 0, 0}, {0, 0, 0}},
    {0x03AC, 0x03AC, kIntl, 2, 0x790C, 0, 1, {0x5, 0, 0}, {0, 0, 0}},
    {0x03AD, 0x03AF, kIntl, 2, 0x7910, 2, 1, {0x5, 0, 0}, {0, 0, 0}},
    {0x03B0, 0x03B0, kIntl, 2, 0x791F, 0, 1, {0x16, 0, 0}, {0, 0, 0}},
    {0x03B1, 0x03C2, kSimple, 2, 0x790C, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x03C3, 0x03CB, kAlias, 0, 0x03A3, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x03CC, 0x03CC, kIntl, 2, 0x791A, 0, 1, {0x5, 0, 0}, {0, 0, 0}},
    {0x03CD, 0x03CE, kAlias, 0, 0x038E, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x03CF, 0x03CF, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x03D0, 0x03D0, kIntl, 2, 0x790D, 0, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0x03D1, 0x03D1, kIntl, 2, 0x7913, 0, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0x03D2, 0x03D4, kIntl, 2, 0x791F, 0, 3, {0x1B, 0x44, 0x13}, {0, 0, 0}},
    {0x03D5, 0x03D5, kIntl, 2, 0x7920, 0, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0x03D6, 0x03D6, kIntl, 2, 0x791B, 0, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0x03D7, 0x03D9, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x03DA, 0x03EF, kSimple, 2, 0x7924, 1, 2, {0, 0, 0}, {0, 0, 0}},
    {0x03F0, 0x03F0, kIntl, 2, 0x7915, 0, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0x03F1, 0x03F1, kIntl, 2, 0x791C, 0, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0x03F2, 0x03F2, kIntl, 2, 0x791D, 0, 1, {0x4, 0, 0}, {0, 0, 0}},
    {0x03F3, 0x03FF, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    // Cyrillic (and the Cyrillic supplement, all ignored).
    {0x0400, 0x0400, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0401, 0x0401, kIntl, 2, 0x7936, 0, 1, {0x13, 0, 0}, {0, 0, 0}},
    {0x0402, 0x0402, kSimple, 2, 0x7935, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0403, 0x0403, kIntl, 2, 0x7932, 0, 1, {0xE, 0, 0}, {0, 0, 0}},
    {0x0404, 0x0405, kSimple, 2, 0x7937, 3, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0406, 0x0407, kSimple, 2, 0x793C, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0408, 0x040A, kSimple, 2, 0x793F, 3, 1, {0, 0, 0}, {0, 0, 0}},
    {0x040B, 0x040B, kSimple, 2, 0x794B, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x040C, 0x040C, kIntl, 2, 0x7940, 0, 1, {0xE, 0, 0}, {0, 0, 0}},
    {0x040D, 0x040D, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x040E, 0x040E, kSimple, 2, 0x794E, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x040F, 0x040F, kSimple, 2, 0x7954, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0410, 0x0414, kSimple, 2, 0x792F, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0415, 0x0416, kSimple, 2, 0x7936, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0417, 0x0418, kSimple, 2, 0x7939, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0419, 0x041A, kSimple, 2, 0x793E, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x041B, 0x041C, kSimple, 2, 0x7941, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x041D, 0x041E, kSimple, 2, 0x7944, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x041F, 0x0422, kSimple, 2, 0x7947, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0423, 0x0424, kSimple, 2, 0x794D, 3, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0425, 0x0427, kSimple, 2, 0x7951, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0428, 0x042F, kSimple, 2, 0x7955, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0430, 0x044F, kAlias, 0, 0x0410, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0450, 0x0450, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0451, 0x045F, kAlias, 0, 0x0401, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0460, 0x0462, kSimple, 2, 0x795E, 1, 2, {0, 0, 0}, {0, 0, 0}},
    {0x0463, 0x0463, kIntl, 2, 0x7944, 0, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0x0464, 0x0475, kSimple, 2, 0x7960, 1, 2, {0, 0, 0}, {0, 0, 0}},
    {0x0476, 0x0477, kIntl, 2, 0x7968, 0, 1, {0x46, 0, 0}, {0, 0, 0}},
    {0x0478, 0x0481, kSimple, 2, 0x7969, 1, 2, {0, 0, 0}, {0, 0, 0}},
    {0x0482, 0x0482, kIntl, 2, 0x4926, 0, 1, {0x37, 0, 0}, {0, 0, 0}},
    {0x0483, 0x0486, kUnprintExt, 1, 0x0094, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0487, 0x048F, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x0490, 0x0492, kIntl, 2, 0x7932, 0, 3, {0x3, 0x3, 0x1A}, {0, 0, 0}},
    {0x0493, 0x0495, kIntl, 2, 0x7932, 0, 3, {0x1A, 0x5, 0x5}, {0, 0, 0}},
    {0x0496, 0x0497, kIntl, 2, 0x7938, 0, 1, {0x7, 0, 0}, {0, 0, 0}},
    {0x0498, 0x0499, kIntl, 2, 0x7939, 0, 1, {0x1A, 0, 0}, {0, 0, 0}},
    {0x049A, 0x049C, kIntl, 2, 0x7940, 0, 3, {0x17, 0x17, 0x9}, {0, 0, 0}},
    {0x049D, 0x049F, kIntl, 2, 0x7940, 0, 3, {0x9, 0x4, 0x4}, {0, 0, 0}},
    {0x04A0, 0x04A1, kIntl, 2, 0x7940, 0, 1, {0xA, 0, 0}, {0, 0, 0}},
    {0x04A2, 0x04A4, kIntl, 2, 0x7944, 0, 3, {0x7, 0x7, 0x8}, {0, 0, 0}},
    {0x04A5, 0x04A5, kIntl, 2, 0x7944, 0, 1, {0x8, 0, 0}, {0, 0, 0}},
    {0x04A6, 0x04A7, kIntl, 2, 0x7947, 0, 1, {0x5, 0, 0}, {0, 0, 0}},
    {0x04A8, 0x04A9, kIntl, 2, 0x7946, 0, 1, {0x5, 0, 0}, {0, 0, 0}},
    {0x04AA, 0x04AB, kIntl, 2, 0x7949, 0, 1, {0x1A, 0, 0}, {0, 0, 0}},
    {0x04AC, 0x04AD, kIntl, 2, 0x794A, 0, 1, {0x7, 0, 0}, {0, 0, 0}},
    {0x04AE, 0x04AF, kIntl, 2, 0x794D, 0, 1, {0xB, 0, 0}, {0, 0, 0}},
    {0x04B0, 0x04B1, kSimple, 2, 0x794F, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x04B2, 0x04B3, kIntl, 2, 0x7951, 0, 1, {0x17, 0, 0}, {0, 0, 0}},
    {0x04B4, 0x04B5, kIntl, 2, 0x7952, 0, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0x04B6, 0x04B8, kIntl, 2, 0x7953, 0, 3, {0x8, 0x7, 0x9}, {0, 0, 0}},
    {0x04B9, 0x04B9, kIntl, 2, 0x7953, 0, 1, {0x9, 0, 0}, {0, 0, 0}},
    {0x04BA, 0x04BB, kIntl, 2, 0x7944, 0, 1, {0x9, 0, 0}, {0, 0, 0}},
    {0x04BC, 0x04BE, kIntl, 2, 0x7936, 0, 3, {0x5, 0x5, 0x17}, {0, 0, 0}},
    {0x04BF, 0x04BF, kIntl, 2, 0x7936, 0, 1, {0x17, 0, 0}, {0, 0, 0}},
    {0x04C0, 0x04C0, kIntl, 2, 0x793C, 0, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0x04C1, 0x04C2, kIntl, 2, 0x7938, 0, 1, {0x15, 0, 0}, {0, 0, 0}},
    {0x04C3, 0x04C5, kIntl, 2, 0x7940, 0, 3, {0x5, 0x5, 0x6}, {0, 0, 0}},
    {0x04C6, 0x04C6, kIntl, 2, 0x7940, 0, 1, {0x6, 0, 0}, {0, 0, 0}},
    {0x04C7, 0x04C8, kIntl, 2, 0x7944, 0, 1, {0xA, 0, 0}, {0, 0, 0}},
    {0x04C9, 0x04CA, kIntl, 2, 0x7951, 0, 1, {0x6, 0, 0}, {0, 0, 0}},
    {0x04CB, 0x04CC, kIntl, 2, 0x7953, 0, 1, {0xD, 0, 0}, {0, 0, 0}},
    {0x04CD, 0x052F, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    // Greek extended: polytonic letters carry no code of their own.
    {0x1F00, 0x1FFF, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    // General punctuation (dashes, quotation marks, ellipsis, ...).
    {0x2000, 0x200C, kSimple, 2, 0x0808, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x200D, 0x200F, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2010, 0x2011, kUnprint, 1, 0x0084, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2012, 0x2013, kUnprint, 1, 0x0088, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2014, 0x2015, kUnprint, 1, 0x008B, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2016, 0x201F, kSimple, 2, 0x2B35, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2020, 0x2026, kSimple, 2, 0x34B3, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2027, 0x2027, kUnprint, 1, 0x0086, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2028, 0x2029, kSimple, 2, 0x0815, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x202A, 0x202F, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2030, 0x2031, kSimple, 2, 0x34BA, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2032, 0x203A, kSimple, 2, 0x2B3F, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x203B, 0x203B, kSimple, 2, 0x34BC, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x203C, 0x203F, kSimple, 2, 0x2B48, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2040, 0x2042, kSimple, 2, 0x34BD, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2043, 0x2043, kUnprint, 1, 0x0087, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2044, 0x2044, kSimple, 2, 0x2D05, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2045, 0x2046, kIntl, 1, 0x0027, 3, 1, {0x1C, 0, 0}, {0, 0, 0}},
    {0x2047, 0x206F, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    // Currency symbols.
    {0x20A0, 0x20AB, kSimple, 2, 0x34C0, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x20AC, 0x20AC, kSimple, 2, 0x35A1, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x20AD, 0x20CF, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    // Letterlike symbols.
    {0x2100, 0x2101, kSimple, 2, 0x4B04, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2102, 0x2103, kIntl, 1, 0x004D, 0, 2, {0x3, 0x4, 0}, {0, 0, 0}},
    {0x2104, 0x2104, kSimple, 2, 0x4E0A, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2105, 0x2106, kSimple, 2, 0x4E0F, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2107, 0x2107, kIntl, 1, 0x0051, 0, 1, {0x64, 0, 0}, {0, 0, 0}},
    {0x2108, 0x2108, kSimple, 2, 0x6C02, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2109, 0x2109, kIntl, 1, 0x0053, 0, 1, {0x4, 0, 0}, {0, 0, 0}},
    {0x210A, 0x210A, kIntl, 1, 0x0055, 0, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0x210B, 0x210D, kIntl, 1, 0x0057, 0, 3, {0x5, 0x4, 0x3}, {0, 0, 0}},
    {0x210E, 0x210F, kIntl, 1, 0x0057, 0, 2, {0x3, 0x68, 0}, {0, 0, 0}},
    {0x2110, 0x2111, kIntl, 1, 0x0059, 0, 2, {0x4, 0x5, 0}, {0, 0, 0}},
    {0x2112, 0x2113, kIntl, 1, 0x005E, 0, 1, {0x4, 0, 0}, {0, 0, 0}},
    {0x2114, 0x2114, kSimple, 2, 0x5F02, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2115, 0x2115, kIntl, 1, 0x0062, 0, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0x2116, 0x2116, kSimple, 2, 0x6302, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2117, 0x2117, kSimple, 2, 0x35A0, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2118, 0x2119, kIntl, 1, 0x0066, 0, 2, {0x4, 0x3, 0}, {0, 0, 0}},
    {0x211A, 0x211A, kIntl, 1, 0x0068, 0, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0x211B, 0x211D, kIntl, 1, 0x0069, 0, 3, {0x4, 0x5, 0x3}, {0, 0, 0}},
    {0x211E, 0x211F, kSimple, 2, 0x6A02, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2120, 0x2120, kSimple, 2, 0x6C03, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2121, 0x2122, kSimple, 2, 0x6E02, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2123, 0x2123, kSimple, 2, 0x7202, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2124, 0x2125, kIntl, 1, 0x0078, 0, 2, {0x3, 0x63, 0}, {0, 0, 0}},
    {0x2126, 0x2127, kIntl, 2, 0x7923, 0, 2, {0x3, 0x5, 0}, {0, 0, 0}},
    {0x2128, 0x2128, kIntl, 1, 0x0078, 0, 1, {0x5, 0, 0}, {0, 0, 0}},
    {0x2129, 0x2129, kIntl, 2, 0x7923, 0, 1, {0x4, 0, 0}, {0, 0, 0}},
    {0x212A, 0x212A, kSimple, 2, 0x5D02, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x212B, 0x212B, kIntl, 1, 0x004A, 0, 1, {0x1A, 0, 0}, {0, 0, 0}},
    {0x212C, 0x212C, kIntl, 1, 0x004C, 0, 1, {0x4, 0, 0}, {0, 0, 0}},
    {0x212D, 0x212D, kIntl, 1, 0x004D, 0, 1, {0x5, 0, 0}, {0, 0, 0}},
    {0x212E, 0x2131, kIntl, 1, 0x0051, 2, 3, {0x5, 0x4, 0x4}, {0, 0, 0}},
    {0x2132, 0x2132, kIntl, 1, 0x0053, 0, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0x2133, 0x2133, kIntl, 1, 0x0060, 0, 1, {0x4, 0, 0}, {0, 0, 0}},
    {0x2134, 0x2134, kIntl, 1, 0x0064, 0, 1, {0x4, 0, 0}, {0, 0, 0}},
    {0x2135, 0x2138, kSimple, 2, 0x7994, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2139, 0x214F, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    // Number forms (fractions, Roman numerals).
    {0x2150, 0x2152, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2153, 0x2153, kSimple, 2, 0x3713, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2154, 0x2154, kSimple, 2, 0x3719, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2155, 0x2155, kSimple, 2, 0x3711, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2156, 0x2157, kSimple, 2, 0x3715, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2158, 0x2158, kSimple, 2, 0x371B, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2159, 0x2159, kSimple, 2, 0x3710, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x215A, 0x215A, kSimple, 2, 0x371C, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x215B, 0x215B, kSimple, 2, 0x370F, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x215C, 0x215C, kSimple, 2, 0x3714, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x215D, 0x215D, kSimple, 2, 0x3718, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x215E, 0x215E, kSimple, 2, 0x371D, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x215F, 0x215F, kIntl, 1, 0x0038, 0, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0x2160, 0x2160, kIntl, 2, 0x3910, 0, 1, {0x47, 0, 0}, {0, 0, 0}},
    {0x2161, 0x2161, kIntl, 2, 0x3B10, 0, 1, {0x47, 0, 0}, {0, 0, 0}},
    {0x2162, 0x2162, kIntl, 2, 0x3D10, 0, 1, {0x47, 0, 0}, {0, 0, 0}},
    {0x2163, 0x2163, kIntl, 2, 0x3F10, 0, 1, {0x47, 0, 0}, {0, 0, 0}},
    {0x2164, 0x2164, kIntl, 2, 0x4111, 0, 1, {0x47, 0, 0}, {0, 0, 0}},
    {0x2165, 0x2165, kIntl, 2, 0x4310, 0, 1, {0x47, 0, 0}, {0, 0, 0}},
    {0x2166, 0x2166, kIntl, 2, 0x4510, 0, 1, {0x47, 0, 0}, {0, 0, 0}},
    {0x2167, 0x2167, kIntl, 2, 0x4710, 0, 1, {0x47, 0, 0}, {0, 0, 0}},
    {0x2168, 0x2168, kIntl, 2, 0x4910, 0, 1, {0x47, 0, 0}, {0, 0, 0}},
    {0x2169, 0x216B, kIntl, 2, 0x4914, 2, 1, {0x47, 0, 0}, {0, 0, 0}},
    {0x216C, 0x216D, kIntl, 2, 0x4922, 2, 1, {0x47, 0, 0}, {0, 0, 0}},
    {0x216E, 0x216F, kIntl, 2, 0x4925, 3, 1, {0x47, 0, 0}, {0, 0, 0}},
    {0x2170, 0x217E, kAlias, 0, 0x2160, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x217F, 0x2182, kIntl, 2, 0x4929, 1, 1, {0x47, 0, 0}, {0, 0, 0}},
    {0x2183, 0x218F, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    // Enclosed alphanumerics (circled and parenthesised numbers and letters).
    {0x2460, 0x2468, kIntl, 1, 0x0038, 2, 1, {0xEE, 0, 0}, {0, 0, 0}},
    {0x2469, 0x246A, kIntl, 2, 0x4912, 3, 1, {0xEE, 0, 0}, {0, 0, 0}},
    {0x246B, 0x246C, kIntl, 2, 0x4917, 2, 1, {0xEE, 0, 0}, {0, 0, 0}},
    {0x246D, 0x246F, kIntl, 2, 0x491A, 1, 1, {0xEE, 0, 0}, {0, 0, 0}},
    {0x2470, 0x2473, kIntl, 2, 0x491E, 1, 1, {0xEE, 0, 0}, {0, 0, 0}},
    {0x2474, 0x247C, kIntl, 1, 0x0038, 2, 1, {0xF3, 0, 0}, {0, 0, 0}},
    {0x247D, 0x247E, kIntl, 2, 0x4912, 3, 1, {0xF3, 0, 0}, {0, 0, 0}},
    {0x247F, 0x2480, kIntl, 2, 0x4917, 2, 1, {0xF3, 0, 0}, {0, 0, 0}},
    {0x2481, 0x2483, kIntl, 2, 0x491A, 1, 1, {0xF3, 0, 0}, {0, 0, 0}},
    {0x2484, 0x2487, kIntl, 2, 0x491E, 1, 1, {0xF3, 0, 0}, {0, 0, 0}},
    {0x2488, 0x2490, kIntl, 1, 0x0038, 2, 1, {0xF4, 0, 0}, {0, 0, 0}},
    {0x2491, 0x2492, kIntl, 2, 0x4912, 3, 1, {0xF4, 0, 0}, {0, 0, 0}},
    {0x2493, 0x2494, kIntl, 2, 0x4917, 2, 1, {0xF4, 0, 0}, {0, 0, 0}},
    {0x2495, 0x2497, kIntl, 2, 0x491A, 1, 1, {0xF4, 0, 0}, {0, 0, 0}},
    {0x2498, 0x249B, kIntl, 2, 0x491E, 1, 1, {0xF4, 0, 0}, {0, 0, 0}},
    {0x249C, 0x249D, kIntl, 1, 0x004A, 2, 1, {0xF3, 0, 0}, {0, 0, 0}},
    {0x249E, 0x24A5, kIntl, 1, 0x004D, 2, 1, {0xF3, 0, 0}, {0, 0, 0}},
    {0x24A6, 0x24AC, kIntl, 1, 0x005C, 2, 1, {0xF3, 0, 0}, {0, 0, 0}},
    {0x24AD, 0x24B3, kIntl, 1, 0x0069, 2, 1, {0xF3, 0, 0}, {0, 0, 0}},
    {0x24B4, 0x24B5, kIntl, 1, 0x0076, 2, 1, {0xF3, 0, 0}, {0, 0, 0}},
    {0x24B6, 0x24B7, kIntl, 1, 0x004A, 2, 1, {0xEE, 0, 0}, {0, 0, 0}},
    {0x24B8, 0x24BF, kIntl, 1, 0x004D, 2, 1, {0xEE, 0, 0}, {0, 0, 0}},
    {0x24C0, 0x24C6, kIntl, 1, 0x005C, 2, 1, {0xEE, 0, 0}, {0, 0, 0}},
    {0x24C7, 0x24CD, kIntl, 1, 0x0069, 2, 1, {0xEE, 0, 0}, {0, 0, 0}},
    {0x24CE, 0x24CF, kIntl, 1, 0x0076, 2, 1, {0xEE, 0, 0}, {0, 0, 0}},
    {0x24D0, 0x24E9, kAlias, 0, 0x24B6, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x24EA, 0x24EA, kIntl, 1, 0x0036, 0, 1, {0xEE, 0, 0}, {0, 0, 0}},
    {0x24EB, 0x24FF, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    // Geometric shapes.
    {0x25A0, 0x25A2, kIntl, 2, 0x3463, 0, 3, {0x3, 0x4, 0x5}, {0, 0, 0}},
    {0x25A3, 0x25A5, kIntl, 2, 0x3463, 0, 3, {0x6, 0x7, 0x8}, {0, 0, 0}},
    {0x25A6, 0x25A8, kIntl, 2, 0x3463, 0, 3, {0x9, 0xA, 0xB}, {0, 0, 0}},
    {0x25A9, 0x25AB, kIntl, 2, 0x3463, 0, 3, {0xC, 0xD, 0xE}, {0, 0, 0}},
    {0x25AC, 0x25B3, kIntl, 2, 0x3464, 1, 2, {0x3, 0x4, 0}, {0, 0, 0}},
    {0x25B4, 0x25B5, kIntl, 2, 0x3467, 0, 2, {0x5, 0x6, 0}, {0, 0, 0}},
    {0x25B6, 0x25B8, kIntl, 2, 0x3468, 0, 3, {0x3, 0x4, 0x5}, {0, 0, 0}},
    {0x25B9, 0x25B9, kIntl, 2, 0x3468, 0, 1, {0x6, 0, 0}, {0, 0, 0}},
    {0x25BA, 0x25BB, kIntl, 2, 0x346B, 0, 2, {0x3, 0x4, 0}, {0, 0, 0}},
    {0x25BC, 0x25BE, kIntl, 2, 0x3469, 0, 3, {0x3, 0x4, 0x5}, {0, 0, 0}},
    {0x25BF, 0x25BF, kIntl, 2, 0x3469, 0, 1, {0x6, 0, 0}, {0, 0, 0}},
    {0x25C0, 0x25C2, kIntl, 2, 0x346A, 0, 3, {0x3, 0x4, 0x5}, {0, 0, 0}},
    {0x25C3, 0x25C3, kIntl, 2, 0x346A, 0, 1, {0x6, 0, 0}, {0, 0, 0}},
    {0x25C4, 0x25C7, kIntl, 2, 0x346C, 1, 2, {0x3, 0x4, 0}, {0, 0, 0}},
    {0x25C8, 0x25C8, kIntl, 2, 0x346D, 0, 1, {0x5, 0, 0}, {0, 0, 0}},
    {0x25C9, 0x25CB, kIntl, 2, 0x346E, 1, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0x25CC, 0x25CE, kIntl, 2, 0x3470, 0, 3, {0x4, 0x5, 0x6}, {0, 0, 0}},
    {0x25CF, 0x25D1, kIntl, 2, 0x3470, 0, 3, {0x7, 0x8, 0x9}, {0, 0, 0}},
    {0x25D2, 0x25D4, kIntl, 2, 0x3470, 0, 3, {0xA, 0xB, 0xC}, {0, 0, 0}},
    {0x25D5, 0x25D5, kIntl, 2, 0x3470, 0, 1, {0xD, 0, 0}, {0, 0, 0}},
    {0x25D6, 0x25D8, kIntl, 2, 0x3471, 1, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0x25D9, 0x25D9, kIntl, 2, 0x3470, 0, 1, {0xE, 0, 0}, {0, 0, 0}},
    {0x25DA, 0x25E5, kIntl, 2, 0x3474, 1, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0x25E6, 0x25E6, kIntl, 2, 0x3473, 0, 1, {0x4, 0, 0}, {0, 0, 0}},
    {0x25E7, 0x25E9, kIntl, 2, 0x3463, 0, 3, {0xF, 0x10, 0x11}, {0, 0, 0}},
    {0x25EA, 0x25EB, kIntl, 2, 0x3463, 0, 2, {0x12, 0x13, 0}, {0, 0, 0}},
    {0x25EC, 0x25EE, kIntl, 2, 0x3467, 0, 3, {0x7, 0x8, 0x9}, {0, 0, 0}},
    {0x25EF, 0x25EF, kSimple, 2, 0x3468, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x25F0, 0x25FF, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    // Miscellaneous symbols.
    {0x2600, 0x2604, kSimple, 2, 0x34D3, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2605, 0x2605, kSimple, 2, 0x34D9, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2606, 0x2607, kSimple, 2, 0x34D8, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2608, 0x2613, kSimple, 2, 0x34DB, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2614, 0x2619, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x261A, 0x261A, kIntl, 2, 0x3486, 0, 1, {0x3C, 0, 0}, {0, 0, 0}},
    {0x261B, 0x261B, kIntl, 2, 0x3482, 0, 1, {0x3D, 0, 0}, {0, 0, 0}},
    {0x261C, 0x261C, kIntl, 2, 0x3486, 0, 1, {0x3D, 0, 0}, {0, 0, 0}},
    {0x261D, 0x261F, kIntl, 2, 0x3480, 2, 1, {0x3C, 0, 0}, {0, 0, 0}},
    {0x2620, 0x2638, kSimple, 2, 0x34E7, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2639, 0x266F, kSimple, 2, 0x3502, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x2670, 0x26FF, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    // CJK radicals supplement and Kangxi radicals: ignored.
    {0x2E80, 0x2FDF, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    // CJK symbols and punctuation.
    {0x3000, 0x3000, kSimple, 1, 0x0007, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x3001, 0x3001, kSimple, 2, 0x1B03, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x3002, 0x3002, kSimple, 2, 0x1D02, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x3003, 0x3003, kSimple, 2, 0x2B97, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x3004, 0x3004, kSimple, 2, 0x34D1, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x3005, 0x3005, kIntl, 1, 0x004A, 0, 1, {0x5, 0, 0}, {0, 0, 0}},
    {0x3006, 0x3006, kSimple, 2, 0x2B98, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x3007, 0x3007, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x3008, 0x3011, kSimple, 2, 0x2B51, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0x3012, 0x3013, kSimple, 2, 0x34CC, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x3014, 0x3015, kSimple, 2, 0x2B66, 3, 1, {0, 0, 0}, {0, 0, 0}},
    {0x3016, 0x301B, kSimple, 2, 0x2B6B, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x301C, 0x301C, kUnprint, 1, 0x008D, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x301D, 0x301F, kSimple, 2, 0x2B71, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x3020, 0x3020, kSimple, 2, 0x34CE, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x3021, 0x3021, kIntl, 2, 0x3911, 0, 1, {0x4E, 0, 0}, {0, 0, 0}},
    {0x3022, 0x3022, kIntl, 2, 0x3B11, 0, 1, {0x4E, 0, 0}, {0, 0, 0}},
    {0x3023, 0x3023, kIntl, 2, 0x3D11, 0, 1, {0x4E, 0, 0}, {0, 0, 0}},
    {0x3024, 0x3024, kIntl, 2, 0x3F11, 0, 1, {0x4E, 0, 0}, {0, 0, 0}},
    {0x3025, 0x3025, kIntl, 2, 0x4112, 0, 1, {0x4E, 0, 0}, {0, 0, 0}},
    {0x3026, 0x3026, kIntl, 2, 0x4311, 0, 1, {0x4E, 0, 0}, {0, 0, 0}},
    {0x3027, 0x3027, kIntl, 2, 0x4511, 0, 1, {0x4E, 0, 0}, {0, 0, 0}},
    {0x3028, 0x3028, kIntl, 2, 0x4711, 0, 1, {0x4E, 0, 0}, {0, 0, 0}},
    {0x3029, 0x3029, kIntl, 2, 0x4911, 0, 1, {0x4E, 0, 0}, {0, 0, 0}},
    {0x302A, 0x302C, kUnprintExt, 1, 0x0007, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x302D, 0x302D, kUnprintExt, 1, 0x000B, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x302E, 0x302F, kUnprintExt, 1, 0x0007, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x3030, 0x3030, kUnprint, 1, 0x008E, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x3031, 0x3031, kSimple, 1, 0x004A, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x3032, 0x3032, kIntl, 1, 0x004A, 0, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0x3033, 0x3035, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x3036, 0x3036, kSimple, 2, 0x34CF, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x3037, 0x303E, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x303F, 0x303F, kSimple, 2, 0x34D0, 0, 1, {0, 0, 0}, {0, 0, 0}},
    // Hiragana and katakana: one code per syllable in gojuon order; voiced and
    // semi-voiced marks are extra bytes 3 and 4, small kana carry flag 2.
    {0x3040, 0x3040, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x3041, 0x304A, kIntlExt, 2, 0x7F02, 1, 2, {0, 0, 0}, {2, 3, 0}},
    {0x304B, 0x3054, kIntlExt, 2, 0x7F0A, 1, 2, {0, 0x3, 0}, {3, 3, 0}},
    {0x3055, 0x305E, kIntlExt, 2, 0x7F12, 1, 2, {0, 0x3, 0}, {3, 3, 0}},
    {0x305F, 0x3062, kIntlExt, 2, 0x7F1A, 1, 2, {0, 0x3, 0}, {3, 3, 0}},
    {0x3063, 0x3065, kIntlExt, 2, 0x7F1C, 0, 3, {0, 0, 0x3}, {2, 3, 3}},
    {0x3066, 0x3069, kIntlExt, 2, 0x7F1D, 1, 2, {0, 0x3, 0}, {3, 3, 0}},
    {0x306A, 0x306E, kIntlExt, 2, 0x7F22, 1, 1, {0, 0, 0}, {3, 0, 0}},
    {0x306F, 0x307D, kIntlExt, 2, 0x7F2A, 1, 3, {0, 0x3, 0x4}, {3, 3, 3}},
    {0x307E, 0x3082, kIntlExt, 2, 0x7F32, 1, 1, {0, 0, 0}, {3, 0, 0}},
    {0x3083, 0x3088, kIntlExt, 2, 0x7F3A, 2, 2, {0, 0, 0}, {2, 3, 0}},
    {0x3089, 0x308D, kIntlExt, 2, 0x7F42, 1, 1, {0, 0, 0}, {3, 0, 0}},
    {0x308E, 0x308F, kIntlExt, 2, 0x7F4A, 0, 2, {0, 0, 0}, {2, 3, 0}},
    {0x3090, 0x3091, kIntlExt, 2, 0x7F4B, 2, 1, {0, 0, 0}, {3, 0, 0}},
    {0x3092, 0x3092, kIntlExt, 2, 0x7F4E, 0, 1, {0, 0, 0}, {3, 0, 0}},
    {0x3093, 0x3093, kIntlExt, 2, 0x7F80, 0, 1, {0, 0, 0}, {3, 0, 0}},
    {0x3094, 0x3094, kIntlExt, 2, 0x7F04, 0, 1, {0x3, 0, 0}, {3, 0, 0}},
    {0x3095, 0x3098, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x3099, 0x309A, kUnprintExt, 1, 0x0001, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x309B, 0x309C, kUnprintExt, 1, 0x0001, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x309D, 0x30A0, kAlias, 0, 0x3031, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x30A1, 0x30F4, kAlias, 0, 0x3041, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x30F5, 0x30F6, kIntlExt, 2, 0x7F0A, 3, 1, {0, 0, 0}, {2, 0, 0}},
    {0x30F7, 0x30F8, kIntlExt, 2, 0x7F4A, 1, 1, {0x3, 0, 0}, {3, 0, 0}},
    {0x30F9, 0x30FA, kIntlExt, 2, 0x7F4D, 1, 1, {0x3, 0, 0}, {3, 0, 0}},
    {0x30FB, 0x30FB, kSimple, 2, 0x34B2, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x30FC, 0x30FD, kSimple, 1, 0x004A, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x30FE, 0x30FF, kAlias, 0, 0x3032, 0, 1, {0, 0, 0}, {0, 0, 0}},
    // Bopomofo.
    {0x3100, 0x3104, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0x3105, 0x312C, kSimple, 2, 0x8002, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0x312D, 0x312F, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    // Katakana phonetic extensions.
    {0x31F0, 0x31FF, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    // CJK extension A.
    {0x3400, 0x4DBF, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    // Unified ideographs past U+9FA5.
    {0x9FA6, 0x9FFF, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    // Compatibility ideographs past U+FA2D.
    {0xFA2E, 0xFAFF, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    // Vertical forms.
    {0xFE10, 0xFE1F, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    // CJK compatibility forms.
    {0xFE30, 0xFE30, kSimple, 2, 0x2102, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFE31, 0xFE32, kUnprint, 1, 0x008F, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFE33, 0xFE33, kSimple, 2, 0x2B4B, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFE34, 0xFE34, kSimple, 2, 0x2B50, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFE35, 0xFE35, kSimple, 2, 0x1502, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFE36, 0xFE36, kSimple, 2, 0x1702, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFE37, 0xFE37, kSimple, 2, 0x2B0A, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFE38, 0xFE38, kSimple, 2, 0x2B0E, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFE39, 0xFE3A, kSimple, 2, 0x2B67, 3, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFE3B, 0xFE3C, kSimple, 2, 0x2B62, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFE3D, 0xFE3E, kSimple, 2, 0x2B56, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFE3F, 0xFE40, kSimple, 2, 0x2B52, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFE41, 0xFE44, kSimple, 2, 0x2B5A, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFE45, 0xFE48, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFE49, 0xFE4C, kSimple, 2, 0x2B4C, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFE4D, 0xFE4F, kSimple, 2, 0x2B04, 1, 1, {0, 0, 0}, {0, 0, 0}},
    // Halfwidth and fullwidth forms: fullwidth ASCII equals ASCII.
    {0xFF00, 0xFF00, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFF01, 0xFF40, kAlias, 0, 0x0021, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFF41, 0xFF5A, kAlias, 0, 0x0041, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFF5B, 0xFF5E, kSimple, 2, 0x2B09, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFF5F, 0xFF60, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFF61, 0xFF61, kSimple, 2, 0x1D02, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFF62, 0xFF63, kSimple, 2, 0x2B59, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFF64, 0xFF64, kSimple, 2, 0x1B03, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFF65, 0xFF65, kSimple, 2, 0x34B2, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFF66, 0xFF66, kIntlExt, 2, 0x7F4E, 0, 1, {0, 0, 0}, {3, 0, 0}},
    {0xFF67, 0xFF6B, kIntlExt, 2, 0x7F02, 1, 1, {0, 0, 0}, {2, 0, 0}},
    {0xFF6C, 0xFF6E, kIntlExt, 2, 0x7F3A, 2, 1, {0, 0, 0}, {2, 0, 0}},
    {0xFF6F, 0xFF6F, kIntlExt, 2, 0x7F1C, 0, 1, {0, 0, 0}, {2, 0, 0}},
    {0xFF70, 0xFF70, kSimple, 1, 0x004A, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFF71, 0xFF75, kIntlExt, 2, 0x7F02, 1, 1, {0, 0, 0}, {3, 0, 0}},
    {0xFF76, 0xFF7A, kIntlExt, 2, 0x7F0A, 1, 1, {0, 0, 0}, {3, 0, 0}},
    {0xFF7B, 0xFF7F, kIntlExt, 2, 0x7F12, 1, 1, {0, 0, 0}, {3, 0, 0}},
    {0xFF80, 0xFF84, kIntlExt, 2, 0x7F1A, 1, 1, {0, 0, 0}, {3, 0, 0}},
    {0xFF85, 0xFF8A, kAlias, 0, 0x306A, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFF8B, 0xFF8E, kIntlExt, 2, 0x7F2B, 1, 1, {0, 0, 0}, {3, 0, 0}},
    {0xFF8F, 0xFF93, kIntlExt, 2, 0x7F32, 1, 1, {0, 0, 0}, {3, 0, 0}},
    {0xFF94, 0xFF96, kIntlExt, 2, 0x7F3A, 2, 1, {0, 0, 0}, {3, 0, 0}},
    {0xFF97, 0xFF9B, kIntlExt, 2, 0x7F42, 1, 1, {0, 0, 0}, {3, 0, 0}},
    {0xFF9C, 0xFF9C, kIntlExt, 2, 0x7F4A, 0, 1, {0, 0, 0}, {3, 0, 0}},
    {0xFF9D, 0xFF9D, kIntlExt, 2, 0x7F80, 0, 1, {0, 0, 0}, {3, 0, 0}},
    {0xFF9E, 0xFF9F, kUnprintExt, 1, 0x0001, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFA0, 0xFFA0, kSimple, 2, 0xADC8, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFA1, 0xFFA1, kSimple, 2, 0x8102, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFA2, 0xFFA2, kSimple, 2, 0x8353, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFA3, 0xFFA4, kSimple, 2, 0x85A5, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFA5, 0xFFA5, kSimple, 2, 0x87FE, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFA6, 0xFFA7, kSimple, 2, 0x8802, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFA8, 0xFFA8, kSimple, 2, 0x8A55, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFA9, 0xFFA9, kSimple, 2, 0x8CA7, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFAA, 0xFFAA, kSimple, 2, 0x8EF8, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFAB, 0xFFAB, kSimple, 2, 0x8EFE, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFAC, 0xFFAC, kSimple, 2, 0x8F03, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFAD, 0xFFAE, kSimple, 2, 0x8F07, 3, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFAF, 0xFFB0, kSimple, 2, 0x8F0B, 2, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFB1, 0xFFB1, kSimple, 2, 0x8F10, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFB2, 0xFFB2, kSimple, 2, 0x916A, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFB3, 0xFFB3, kSimple, 2, 0x93BF, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFB4, 0xFFB4, kSimple, 2, 0x9612, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFB5, 0xFFB5, kSimple, 2, 0x961F, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFB6, 0xFFB6, kSimple, 2, 0x9879, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFB7, 0xFFB7, kSimple, 2, 0x9AD5, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFB8, 0xFFB8, kSimple, 2, 0x9D7B, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFB9, 0xFFB9, kSimple, 2, 0x9FCE, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFBA, 0xFFBA, kSimple, 2, 0xA224, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFBB, 0xFFBB, kSimple, 2, 0xA479, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFBC, 0xFFBC, kSimple, 2, 0xA6CA, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFBD, 0xFFBD, kSimple, 2, 0xA91D, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFBE, 0xFFBE, kSimple, 2, 0xAB70, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFBF, 0xFFC1, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFC2, 0xFFC7, kSimple, 2, 0x9AD6, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFC8, 0xFFC9, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFCA, 0xFFCF, kSimple, 2, 0x9ADC, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFD0, 0xFFD1, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFD2, 0xFFD7, kSimple, 2, 0x9AE2, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFD8, 0xFFD9, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFDA, 0xFFDC, kSimple, 2, 0x9AE8, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFDD, 0xFFDF, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFE0, 0xFFE1, kSimple, 2, 0x34A6, 1, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFE2, 0xFFE2, kSimple, 2, 0x34AC, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFE3, 0xFFE3, kSimple, 2, 0x2B13, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFE4, 0xFFE4, kSimple, 2, 0x2B11, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFE5, 0xFFE5, kSimple, 2, 0x34A9, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFE6, 0xFFE6, kSimple, 2, 0x34C9, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFE7, 0xFFE7, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
    {0xFFE8, 0xFFE8, kIntl, 2, 0x348F, 0, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0xFFE9, 0xFFE9, kIntl, 2, 0x3486, 0, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0xFFEA, 0xFFEC, kIntl, 2, 0x3480, 2, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0xFFED, 0xFFED, kIntl, 2, 0x3463, 0, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0xFFEE, 0xFFEE, kIntl, 2, 0x3470, 0, 1, {0x3, 0, 0}, {0, 0, 0}},
    {0xFFEF, 0xFFEF, kIgnored, 0, 0x0000, 0, 1, {0, 0, 0}, {0, 0, 0}},
};

// The ideograph sequence: U+4E00..U+9FA5 then U+F900..U+FA2D, ordinals
// counted from kIdeographFirstOrdinal, codes (ord / 254) << 8 | (ord % 254 + 2).
constexpr uint32_t kIdeographFirstOrdinal = 0x9DC2;  // U+4E00 -> 9F 02
// A place where the ideograph ordinal jumps ahead. IdeographCode adds skip for every gap whose
// unit is at or below the unit being coded, so the skips accumulate along the sequence.
struct IdeographGap {
  uint16_t unit;  // first unit after the gap
  uint8_t skip;   // ordinals skipped before it
};
// Gaps in ascending unit order. IdeographCode stops at the first entry past the unit, so an entry
// out of order would be missed for the units after it. Example: U+4E01 has index 1 and picks up
// the first gap (3), giving ordinal 0x9DC2 + 1 + 3 = 0x9DC6 = 40390. That is 159 * 254 + 4, so the
// code is 9F 06.
constexpr IdeographGap kIdeographGaps[] = {
    {0x4E01, 3},
    {0x4E02, 1},
    {0x4E04, 2},
    {0x4E0A, 3},
    {0x4E0B, 2},
    {0x4E0C, 2},
    {0x4E1A, 1},
    {0x4E2E, 2},
    {0x4E5A, 1},
    {0x4E5E, 2},
    {0x4E8D, 3},
    {0x4E95, 2},
    {0x4EBB, 1},
    {0x4EDE, 1},
    {0x4EE4, 1},
    {0x4F02, 2},
    {0x4F12, 2},
    {0x512B, 1},
    {0x516C, 2},
    {0x516E, 2},
    {0x52DF, 2},
    {0x5342, 2},
    {0x5355, 2},
    {0x5371, 1},
    {0x53F4, 1},
    {0x540E, 2},
    {0x547D, 1},
    {0x56DC, 3},
    {0x5720, 2},
    {0x5731, 1},
    {0x591D, 1},
    {0x5928, 1},
    {0x592A, 1},
    {0x5974, 1},
    {0x5B79, 2},
    {0x5B98, 1},
    {0x5BEC, 1},
    {0x5DE7, 1},
    {0x5E74, 1},
    {0x65E6, 2},
    {0x660F, 1},
    {0x662E, 1},
    {0x6709, 2},
    {0x670A, 2},
    {0x6729, 2},
    {0x682B, 3},
    {0x6B64, 1},
    {0x6C35, 2},
    {0x6CE9, 1},
    {0x706C, 2},
    {0x727A, 2},
    {0x7533, 1},
    {0x7538, 1},
    {0x76E4, 2},
    {0x793F, 2},
    {0x795E, 2},
    {0x796E, 1},
    {0x79D9, 1},
    {0x81EB, 1},
    {0x81F4, 1},
    {0x8CA2, 2},
    {0x8CC8, 2},
    {0x906A, 1},
    {0x91AC, 1},
    {0x91D2, 2},
    {0x9806, 1}
};

// Compile-time check of the rules FindRule and FromRule rely on: each run is non-empty, runs are
// strictly increasing and disjoint, and rep is between 1 and 3. A table edit that breaks any of
// these fails the build through the static_assert below.
constexpr bool RulesSorted() {
  for (size_t i = 0; i < std::size(kRules); ++i) {
    if (kRules[i].lo > kRules[i].hi) return false;
    // Rejects a run that starts at or before the previous run's end. With such an overlap,
    // upper_bound would reach only one of the two overlapping runs.
    if (i > 0 && kRules[i - 1].hi >= kRules[i].lo) return false;
    // rep divides n and, through n % rep, indexes the three-byte extra and flag arrays, so 0 or a
    // value above 3 is refused.
    if (kRules[i].rep == 0 || kRules[i].rep > 3) return false;
  }
  return true;
}
// Failing here at compile time keeps an unsorted or overlapping table from giving FindRule wrong
// answers at run time.
static_assert(RulesSorted(), "collation runs must be sorted and disjoint");

// Codes the unified ideographs U+4E00..U+9FA5 and the compatibility ideographs U+F900..U+FA2D as
// one numbered sequence. Any other unit returns nullopt, so GeneralLegacyCode falls through to the
// rule table.
std::optional<CollationCode> IdeographCode(char16_t unit) {
  uint32_t index;
  if (unit >= 0x4E00 && unit <= 0x9FA5) {
    index = unit - 0x4E00u;
  } else if (unit >= 0xF900 && unit <= 0xFA2D) {
    // Compatibility ideographs continue the index after the last unified one. 0x9FA5 - 0x4E00 + 1
    // = 20902, so U+F900 has index 20902 and U+FA2D has index 21203.
    index = (0x9FA5u - 0x4E00u + 1) + (unit - 0xF900u);
  } else {
    return std::nullopt;
  }
  // Ordinals start at kIdeographFirstOrdinal for U+4E00. They grow by one per unit, plus the skips
  // added below.
  uint32_t ord = kIdeographFirstOrdinal + index;
  // Adds the skip of every gap at or before unit; the break relies on kIdeographGaps being in
  // ascending order. Every gap unit is a unified ideograph below U+9807, so the compatibility
  // ideographs collect all the skips.
  for (const IdeographGap& g : kIdeographGaps) {
    if (g.unit > unit) break;
    ord += g.skip;
  }
  // Ideographs are simple codes: two inline bytes and no extra, flag or unprintable part.
  CollationCode code;
  code.cls = CollationClass::kSimple;
  code.inline_len = 2;
  // The high byte is ord / 254. The low byte runs 2..255 because ord % 254 is 0..253. For U+4E00,
  // ord 0x9DC2 = 40386 = 159 * 254, giving 9F 02.
  code.inline_bytes[0] = static_cast<uint8_t>(ord / 254);
  code.inline_bytes[1] = static_cast<uint8_t>(ord % 254 + 2);
  return code;
}

// Binary search for the run containing unit. upper_bound finds the first run whose lo is above
// unit, so the run before it is the only candidate, and it matches when unit <= hi. Returns
// nullptr below the first run or in a gap between runs, for example U+0530, which lies after the
// run ending at U+052F.
const Rule* FindRule(char16_t unit) {
  const Rule* end = std::end(kRules);
  const Rule* it = std::upper_bound(
      std::begin(kRules), end, unit,
      [](char16_t u, const Rule& r) { return u < r.lo; });
  if (it == std::begin(kRules)) return nullptr;
  --it;
  // unit >= it->lo already holds because upper_bound passed this run, so only the upper end needs
  // checking.
  return unit <= it->hi ? it : nullptr;
}

// Builds the code for unit from its non-alias run. n is the unit's offset in the run, value = base
// + step * (n / rep), and the cycle position n % rep picks extra and flag. Fields that the kind
// does not assign keep CollationCode's initial values.
CollationCode FromRule(const Rule& r, char16_t unit) {
  // n is within range because FindRule only returns a run whose [lo, hi] contains unit.
  const uint32_t n = unit - r.lo;
  // Example: U+30F5 in {0x30F5..0x30F6, base 0x7F0A, step 3, rep 1} has n = 0 and value 0x7F0A,
  // and U+30F6 gets 0x7F0A + 3 = 0x7F0D.
  const uint32_t value = r.base + r.step * (n / r.rep);
  const uint8_t extra = r.extra[n % r.rep];
  const uint8_t flag = r.flag[n % r.rep];
  CollationCode code;
  // Writes value into the inline bytes at the run's width. Only the simple and international kinds
  // call it, so unprintable, ignored and alias codes get no inline bytes from here.
  auto set_inline = [&] {
    code.inline_len = r.width;
    if (r.width == 2) {
      code.inline_bytes[0] = static_cast<uint8_t>(value >> 8);
      code.inline_bytes[1] = static_cast<uint8_t>(value);
    } else {
      code.inline_bytes[0] = static_cast<uint8_t>(value);
    }
  };
  switch (r.kind) {
    case kIgnored:
      code.cls = CollationClass::kIgnored;
      break;
    case kSimple:
      code.cls = CollationClass::kSimple;
      set_inline();
      break;
    // International codes keep their inline bytes and add the cycle's extra byte. For example,
    // U+00C7 gives inline 4D and extra 0x1C.
    case kIntl:
      code.cls = CollationClass::kInternational;
      set_inline();
      code.extra = extra;
      break;
    // Example: U+304C is n = 1 of {0x304B.., base 0x7F0A, step 1, rep 2}, giving value 0x7F0A,
    // extra 0x03 and flag 3. U+304B gives the same value with extra 0 and flag 3.
    case kIntlExt:
      code.cls = CollationClass::kInternationalExt;
      set_inline();
      code.extra = extra;
      code.flag = flag;
      break;
    // The one-byte value becomes the code in the trailing unprintable list, and no inline bytes
    // are set. For U+002D the value is 0x82.
    case kUnprint:
      code.cls = CollationClass::kUnprintable;
      code.unprintable = static_cast<uint8_t>(value);
      break;
    // A modifier has no code of its own. AppendGeneralLegacyTextKey adds it to the previous extra
    // byte, or keeps it as a leading byte when nothing precedes it.
    case kUnprintExt:
      code.cls = CollationClass::kUnprintableExt;
      code.modifier = static_cast<uint8_t>(value);
      break;
    // GeneralLegacyCode never calls FromRule on an alias run, so it never returns this empty code.
    case kAlias:
      break;  // resolved by the caller
  }
  return code;
}

// Ends the inline-code section. The same byte also forms the 01 01 separator and the 01 that comes
// before the unprintable list.
constexpr uint8_t kEndText = 0x01;
// Terminates the key. A descending key gets one extra 0x00 before inversion, so its body ends in
// FF and is then followed by the final 00.
constexpr uint8_t kEndKey = 0x00;
// Stands in the extra section for a coded character with no extra byte. This keeps later extra
// bytes aligned with their characters.
constexpr uint8_t kExtraPlaceholder = 0x02;
// Flag value dropped from the end of the flag list before packing.
constexpr uint8_t kFlagPlain = 3;
// Written after the packed flags whenever any flag was collected, even when every flag was 3 and
// no packed byte was written.
constexpr uint8_t kFlagsSuffix[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};
// One more byte after the flag suffix when the key also has unprintables.
constexpr uint8_t kFlagsUnprintableSuffix = 0xFF;
// Sits between the two position bytes and the code in each four-byte unprintable entry.
constexpr uint8_t kUnprintableMidfix = 0x06;

}  // namespace

// Looks up the code for unit: ideographs by arithmetic first, then the rule table. An alias is
// resolved by mapping unit to the same offset in the aliased range. Returns nullopt for units
// outside every run, including surrogate halves, which no run covers.
std::optional<CollationCode> GeneralLegacyCode(char16_t unit) {
  // kRules has no run inside U+4E00..U+9FA5 or U+F900..U+FA2D, so testing ideographs first only
  // saves the search.
  if (auto ideograph = IdeographCode(unit)) return ideograph;
  const Rule* r = FindRule(unit);
  if (r == nullptr) return std::nullopt;
  if (r->kind == kAlias) {
    // Example: U+00E9 maps to 0xC0 + 9 = U+00C9, which is n = 1 of {0xC8..0xCA, base 0x51, rep 3},
    // giving 0x51 and extra 0x0E. The source may fall in a different run from the one holding the
    // range's start: U+FF8A maps to U+306F, past the run that starts at U+306A, and FindRule still
    // finds it.
    const char16_t source = static_cast<char16_t>(r->base + (unit - r->lo));
    // Because of the check below, an alias aimed at another alias, such as one aimed at U+0061,
    // would leave its units uncovered. The fullwidth lower-case run therefore aims at U+0041.
    r = FindRule(source);
    // An alias always points at a plain run (never at another alias).
    if (r == nullptr || r->kind == kAlias) return std::nullopt;
    return FromRule(*r, source);
  }
  return FromRule(*r, unit);
}

// Appends the General (legacy) key body for text to out and returns true. At the first unit with
// no code it returns false and stores that unit in *uncovered when a pointer is given; bytes
// already appended for earlier units stay in out. Empty text still yields 01 00 ascending, or FE
// FF 00 descending.
bool AppendGeneralLegacyTextKey(std::u16string_view text, bool ascending,
                                std::vector<uint8_t>& out,
                                char16_t* uncovered) {
  // Only the first kTextKeyMaxChars UTF-16 units count, and trailing spaces are stripped after
  // that. So 'ab' and 'ab  ' get the same key, while spaces inside the text are kept.
  if (text.size() > kTextKeyMaxChars) text = text.substr(0, kTextKeyMaxChars);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);

  // Start of this value's bytes. The descending inversion covers out[start..] only, leaving the
  // caller's flag byte and anything before it untouched.
  const size_t start = out.size();
  // Extra bytes, with the number of characters they account for and the
  // length of a leading modifier that had no extra byte to attach to.
  std::vector<uint8_t> extra;
  // Set by the first extra byte or modifier. From then on, unprintable positions are counted
  // against the extra section instead of the inline codes.
  bool extra_started = false;
  // Number of characters the extra vector covers so far, placeholders included; a leading modifier
  // byte is not counted.
  size_t extra_chars = 0;
  // 1 when the extra vector begins with a modifier byte that belongs to no character. It is
  // subtracted when unprintable positions are computed.
  size_t extra_prefix = 0;
  // Four-byte entries: the big-endian position with the top bit set, 0x06, then the unprintable
  // code.
  std::vector<uint8_t> unprintables;
  // Flags of kIntlExt characters in text order, one for each character whose flag is nonzero.
  std::vector<uint8_t> flags;
  // Only units with inline bytes advance it. An unprintable or a modifier therefore takes the
  // position of the next coded character.
  size_t char_offset = 0;  // characters with inline codes so far

  for (char16_t unit : text) {
    std::optional<CollationCode> code = GeneralLegacyCode(unit);
    if (!code) {
      // Reports the unit so the caller can name it, and the rest of the text is not processed.
      if (uncovered) *uncovered = unit;
      return false;
    }
    // Position of this character among the inline-coded characters, read before char_offset
    // advances.
    const size_t cur = char_offset;
    if (code->inline_len > 0) {
      // Inline bytes go straight into out in text order. Everything else is held back for the
      // sections after the first 01.
      out.insert(out.end(), code->inline_bytes, code->inline_bytes + code->inline_len);
      ++char_offset;
    }
    // Simple and ignored codes need no extra, flag or unprintable handling. A simple character
    // still counts through char_offset when later placeholders are padded in.
    if (code->cls == CollationClass::kSimple || code->cls == CollationClass::kIgnored) continue;

    if (code->extra != 0 || code->modifier != 0) {
      extra_started = true;
      // Pads with 0x02 for every coded character since the last one covered, keeping each extra
      // byte at its character's position. Example 'aÀ': 'a' gives 4A, and 'À' gives 4A with extra
      // 0x0F at cur 1. One placeholder goes first, so the extra section is 02 0F.
      if (extra_chars < cur) {
        extra.insert(extra.end(), cur - extra_chars, kExtraPlaceholder);
        extra_chars = cur;
      }
      // A real extra byte belongs to this character and advances extra_chars. A modifier does not
      // advance it.
      if (code->extra != 0) {
        extra.push_back(code->extra);
        ++extra_chars;
      } else if (!extra.empty()) {
        extra.back() = static_cast<uint8_t>(extra.back() + code->modifier);
      } else {
        extra.push_back(code->modifier);
        extra_prefix = 1;
      }
    }

    if (code->cls == CollationClass::kUnprintable) {
      size_t pos = cur;
      // Without extra bytes the position is the character index. Once the extra section has
      // started, it is the number of extra bytes plus the characters not yet covered, less a
      // leading modifier byte. Example 'a-b': '-' at cur 1 with no extras gives offset 7 + 4 * 1 =
      // 11, written 80 0B 06 82.
      if (extra_started) pos = extra.size() + (cur - extra_chars) - extra_prefix;
      const uint32_t offset = (7u + 4u * static_cast<uint32_t>(pos)) | 0x8000u;
      unprintables.push_back(static_cast<uint8_t>(offset >> 8));
      unprintables.push_back(static_cast<uint8_t>(offset));
      unprintables.push_back(kUnprintableMidfix);
      unprintables.push_back(code->unprintable);
    }

    // FromRule assigns flag only for kIntlExt codes, so other classes add no entry here.
    if (code->flag != 0) flags.push_back(code->flag);
  }

  // Ends the inline codes; the extra section, possibly empty, follows directly.
  out.push_back(kEndText);

  while (!extra.empty() && extra.back() <= kExtraPlaceholder) extra.pop_back();
  // Taken before the flag list is trimmed, so flags that are all 3 still produce the flag section.
  const bool has_unprintables = !unprintables.empty();
  const bool has_flags = !flags.empty();
  out.insert(out.end(), extra.begin(), extra.end());
  // Flags and unprintables share the 01 01 separator, and with neither the key ends after the
  // extra bytes. Example 'a-b' (no extras or flags) ends as 4A 4C 01 01 01 01 80 0B 06 82 00
  // ascending.
  if (has_flags || has_unprintables) {
    out.push_back(kEndText);
    out.push_back(kEndText);
    if (has_flags) {
      while (!flags.empty() && flags.back() == kFlagPlain) flags.pop_back();
      // Packs three 2-bit flags per byte under the set high bit: first flag in bits 5-4, then 3-2,
      // then 1-0. Example: flags {3, 2} give 0x80 | 3 << 4 | 2 << 2 = 0xB8, and {2} alone gives
      // 0xA0.
      uint8_t packed = 0x80;
      int used = 0;
      for (uint8_t f : flags) {
        packed = static_cast<uint8_t>(packed | (f << ((2 - used) * 2)));
        if (++used == 3) {
          out.push_back(packed);
          packed = 0x80;
          used = 0;
        }
      }
      // A partly filled byte is written with its unused low bit pairs left at 0.
      if (used > 0) out.push_back(packed);
      out.insert(out.end(), std::begin(kFlagsSuffix), std::end(kFlagsSuffix));
      // The extra FF separates the flag suffix from the unprintable list that follows.
      if (has_unprintables) out.push_back(kFlagsUnprintableSuffix);
    }
    if (has_unprintables) {
      // Without flags this makes three 01 bytes in a row before the unprintable entries.
      out.push_back(kEndText);
      out.insert(out.end(), unprintables.begin(), unprintables.end());
    }
  }

  // Descending: an extra 00 is appended, then every byte from start on is inverted, including that
  // 00. The body then compares in reverse order and ends in FF, while the final 00 below stays
  // uninverted.
  if (!ascending) {
    out.push_back(kEndKey);
    for (size_t i = start; i < out.size(); ++i) out[i] = static_cast<uint8_t>(~out[i]);
  }
  out.push_back(kEndKey);
  return true;
}

}  // namespace vsu::jet
