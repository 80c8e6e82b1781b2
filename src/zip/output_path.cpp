// Output paths and their safety rules (see output_path.h).
#include "zip/output_path.h"

#include "base/ascii.h"

namespace vsu::zip {

namespace {

bool IsRooted(const std::string& d) {
  return !d.empty() && (d[0] == '\\' || (d.size() >= 2 && d[1] == ':'));
}

// Nothing but dots and blanks, and not the single "." that names the
// folder it stands in.
bool OnlyDotsAndBlanks(std::string_view c) {
  return !c.empty() && c != "." && c.find_first_not_of(". ") == std::string_view::npos;
}

// The device names Windows reserves in every folder (compared without
// regard to ASCII case; "\xC2\xB9" and so on are the superscript digits
// 1, 2, 3 in UTF-8).
// clang-format off
constexpr std::string_view kDeviceNames[] = {
    "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$",
    "COM0", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
    "LPT0", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
    "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3", "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3",
};
// clang-format on

}  // namespace

std::string JoinEntryDestDir(const std::string& dest_dir,
                             const std::vector<std::string>& relative_paths, bool recreate_dirs,
                             const std::string& entry_directory) {
  if (!recreate_dirs || entry_directory.empty()) return dest_dir + "\\";
  std::string d = entry_directory;
  for (const std::string& item : relative_paths) {
    if (item.size() <= d.size() &&
        EqualsIgnoringAsciiCase(std::string_view(d).substr(0, item.size()), item)) {
      d = d.substr(item.size());
      break;
    }
  }
  if (!IsRooted(d)) return dest_dir + "\\" + d;
  if (dest_dir.empty()) return d;
  if (d[0] == '\\') return dest_dir + d;
  return dest_dir + d.substr(2);
}

EntryPlacement PlaceEntry(const std::string& dest_dir,
                          const std::vector<std::string>& relative_paths, bool recreate_dirs,
                          const std::string& entry_directory, const std::string& file_name) {
  const std::string dest = dest_dir.empty() ? std::string(".") : dest_dir;
  EntryPlacement p;
  p.dir = JoinEntryDestDir(dest, relative_paths, recreate_dirs, entry_directory);
  // Whatever the join put after the destination came from the archive.
  p.safe = p.dir.compare(0, dest.size(), dest) == 0 &&
           IsSafeRelativePath(p.dir.substr(dest.size()) + file_name);
  return p;
}

bool IsWindowsDeviceName(std::string_view c) {
  // Windows reads the name without its trailing dots and blanks, and the
  // device part without its extension and the blanks before it.
  const size_t end = c.find_last_not_of(". ");
  if (end == std::string_view::npos) return false;
  std::string_view base = c.substr(0, end + 1);
  base = base.substr(0, base.find('.'));
  const size_t base_end = base.find_last_not_of(' ');
  if (base_end == std::string_view::npos) return false;
  base = base.substr(0, base_end + 1);
  for (std::string_view device : kDeviceNames)
    if (EqualsIgnoringAsciiCase(base, device)) return true;
  return false;
}

bool IsSafePathComponent(std::string_view c) {
  if (OnlyDotsAndBlanks(c) || IsWindowsDeviceName(c)) return false;
  return c.find_first_of(std::string_view(":/\0", 3)) == std::string_view::npos;
}

bool IsSafeRelativePath(std::string_view rel) {
  size_t start = 0;
  for (;;) {
    const size_t end = rel.find('\\', start);
    if (!IsSafePathComponent(rel.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start)))
      return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::string DirectoryOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace vsu::zip
