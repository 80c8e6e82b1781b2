// What an entry's header says about its file on disk: the DOS date-time (a
// local time) and the attributes, compared with and given to files through
// the platform's file seam.
//
// Invariants: nothing here throws; a date-time or attribute the file system
// refuses is reported by the result and otherwise ignored, as the component
// has always done. A folder never loses its write permission here, so that
// the entries below it can still be written.
#pragma once

#include <cstdint>
#include <string>

#include "base/date_time.h"

namespace vsu::zip {

// The high byte of "version made by" for archives made on Unix: their
// external attributes carry a Unix mode in the high 16 bits.
inline constexpr unsigned kHostUnix = 3;

// Seconds since the Unix epoch of a DOS date-time taken as a local time
// (fields beyond their range carry over, as with mktime).
int64_t DosDateTimeToUnix(uint32_t dos_date_time);

// The local date-time of a DOS date-time; fields beyond their range (a day
// past its month's end) carry over into the next unit.
DateTime DosDateTimeToLocal(uint32_t dos_date_time);

// The entry's date-time against the file's last-write time, to the second:
// negative when the entry is older, 0 when equal, positive when newer. A
// file without a readable time counts as older than any entry.
int CompareWithFileTime(uint32_t dos_date_time, const std::string& path);

// Sets a file's last-write time to a DOS date-time.
bool SetFileDosTime(const std::string& path, uint32_t dos_date_time);

// Gives a file or folder the stored external attributes: on Windows every
// bit as stored; on a POSIX file system the read-only bit as the absence of
// write permission and, for entries made on Unix, the permission bits of
// the mode. A folder keeps every bit but the read-only one (Windows does not
// stop writes into a read-only folder; a POSIX system would).
bool ApplyEntryAttributes(const std::string& path, uint32_t external_attributes, unsigned host,
                          bool is_directory);

}  // namespace vsu::zip
