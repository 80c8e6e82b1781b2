// Dates and attributes of extracted files (see entry_metadata.h).
#include "zip/entry_metadata.h"

#include <ctime>
#include <tuple>

#include "platform/file_system.h"

namespace vsu::zip {

namespace {

struct DosFields {
  int year, month, day, hour, minute, second;
};

DosFields Split(uint32_t dos) {
  return {static_cast<int>((dos >> 25) & 0x7F) + 1980, static_cast<int>((dos >> 21) & 0x0F),
          static_cast<int>((dos >> 16) & 0x1F),        static_cast<int>((dos >> 11) & 0x1F),
          static_cast<int>((dos >> 5) & 0x3F),         static_cast<int>(dos & 0x1F) * 2};
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

int64_t DosDateTimeToUnix(uint32_t dos) {
  const DosFields f = Split(dos);
  std::tm tm{};
  tm.tm_sec = f.second;
  tm.tm_min = f.minute;
  tm.tm_hour = f.hour;
  tm.tm_mday = f.day;
  tm.tm_mon = f.month - 1;
  tm.tm_year = f.year - 1900;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

DateTime DosDateTimeToLocal(uint32_t dos) {
  if (std::optional<DateTime> exact = FromDosDateTime(dos)) return *exact;
  const DosFields f = Split(dos);
  const int64_t months = f.month - 1;
  const int64_t year = f.year + FloorDiv(months, 12);
  const int month = static_cast<int>(months - FloorDiv(months, 12) * 12) + 1;
  const int64_t seconds = (DaysFromCivil(year, month, 1) + f.day - 1) * 86400 + f.hour * 3600 +
                          f.minute * 60 + f.second;
  const int64_t days = FloorDiv(seconds, 86400);
  const int64_t in_day = seconds - days * 86400;
  DateTime t;
  CivilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(in_day / 3600);
  t.minute = static_cast<int>(in_day / 60 % 60);
  t.second = static_cast<int>(in_day % 60);
  t.millisecond = 0;
  return t;
}

int CompareWithFileTime(uint32_t dos, const std::string& path) {
  DateTime file;
  if (!platform::files::LastWriteTime(path, &file)) return 1;
  const DateTime entry = DosDateTimeToLocal(dos);
  const auto key = [](const DateTime& t) {
    return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second);
  };
  if (key(entry) < key(file)) return -1;
  return key(entry) == key(file) ? 0 : 1;
}

bool SetFileDosTime(const std::string& path, uint32_t dos) {
  return platform::files::SetFileTime(path, DosDateTimeToLocal(dos));
}

bool ApplyEntryAttributes(const std::string& path, uint32_t attributes, unsigned host,
                          bool is_directory) {
  namespace files = platform::files;
  bool ok = files::ChangeFileAttributes(
      path, is_directory ? attributes & ~platform::kAttrReadOnly : attributes);
  // Permission bits only: no set-id, sticky or file-type bits reach the disk.
  const uint32_t mode = (attributes >> 16) & 0777;
  if (host == kHostUnix && mode != 0)
    ok = files::SetUnixPermissions(path, is_directory ? mode | 0700 : mode) && ok;
  return ok;
}

}  // namespace vsu::zip
