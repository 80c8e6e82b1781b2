// Output paths of extracted entries, and the rules that keep every file an
// archive names inside the destination directory.
//
// Owns:
//  - the joining of an entry's stored directory to the destination
//    (RelativePathList prefixes removed; rooted and drive directories joined
//    below the destination);
//  - the safety test of the part of a path that comes from the archive;
//  - the directory part of an output path.
//
// Invariants: paths here use "\" separators (the component's own form); a
// relative path that passes IsSafeRelativePath, joined below a directory,
// names a place below that directory on every system: none of its
// components leads upward, names a drive or stream, or names a Windows
// device.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vsu::zip {

// The destination directory of one entry, ending with "\". With
// `recreate_dirs` and a stored directory: `entry_directory` without the
// first item of `relative_paths` that starts it (ASCII case ignored), then
//  - not rooted (no leading "\", no "X:"): dest_dir + "\" + d;
//  - rooted and dest_dir empty: d itself;
//  - leading "\": dest_dir + d;  drive "X:": dest_dir + d without "X:".
// Otherwise dest_dir + "\".
std::string JoinEntryDestDir(const std::string& dest_dir,
                             const std::vector<std::string>& relative_paths, bool recreate_dirs,
                             const std::string& entry_directory);

// Where one entry goes: its destination directory and whether the part of
// its path that came from the archive (everything after the destination,
// plus the file name) is safe. An empty destination means the current
// directory (".").
struct EntryPlacement {
  std::string dir;  // ends with "\"
  bool safe = false;
};
EntryPlacement PlaceEntry(const std::string& dest_dir,
                          const std::vector<std::string>& relative_paths, bool recreate_dirs,
                          const std::string& entry_directory, const std::string& file_name);

// A "\"-separated relative path that may be joined below a directory: see
// IsSafePathComponent for each component.
bool IsSafeRelativePath(std::string_view rel);

// One component of a path. Unsafe, on every system (an archive made for
// Windows must not be extracted differently elsewhere):
//  - nothing but dots and blanks, other than a single "." (Windows drops
//    trailing dots and blanks, so ".. ", ". ." and "..." all lead upward or
//    name the folder itself);
//  - a Windows device name (IsWindowsDeviceName);
//  - ":" (a drive or an alternate data stream), NUL, "/" (a separator that
//    decoding never leaves in a stored name).
// An empty component and a single "." are harmless: the path stays where
// it is.
bool IsSafePathComponent(std::string_view component);

// Whether Windows takes a path component for a device: CON, PRN, AUX, NUL,
// COM0-COM9, LPT0-LPT9, COM/LPT with a superscript 1-3, CONIN$ and CONOUT$,
// in any letter case, with any extension, and with trailing dots or
// blanks ("nul .txt", "Com1.tar.gz", "aux. .").
bool IsWindowsDeviceName(std::string_view component);

// The directory part of a path ("\" or "/" separated): everything before
// the last separator; empty when there is none.
std::string DirectoryOf(const std::string& path);

}  // namespace vsu::zip
