// Plain file access for the ZIP component (see file_io.h).
#include "zip/file_io.h"

#include <chrono>
#include <ctime>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#endif

#include "zip/zip_errors.h"

namespace vsu::zip {

namespace fs = std::filesystem;

fs::path FsPath(const std::string& utf8) {
  std::u8string u(utf8.begin(), utf8.end());
  return fs::path(u);
}

std::string NativePath(const std::string& path) {
#ifdef _WIN32
  return path;
#else
  std::string out = path;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
#endif
}

namespace {

std::FILE* OpenFile(const std::string& path, OpenMode mode) {
#ifdef _WIN32
  const wchar_t* m = mode == OpenMode::kRead ? L"rb" : mode == OpenMode::kCreate ? L"wb" : L"r+b";
  return _wfopen(FsPath(path).c_str(), m);
#else
  const char* m = mode == OpenMode::kRead ? "rb" : mode == OpenMode::kCreate ? "wb" : "r+b";
  return std::fopen(path.c_str(), m);
#endif
}

bool Seek64(std::FILE* f, uint64_t pos) {
#ifdef _WIN32
  return _fseeki64(f, static_cast<long long>(pos), SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0;
#endif
}

uint64_t Tell64(std::FILE* f) {
#ifdef _WIN32
  long long p = _ftelli64(f);
#else
  long long p = ftello(f);
#endif
  return p < 0 ? 0 : static_cast<uint64_t>(p);
}

}  // namespace

RawFile::RawFile(const std::string& path, OpenMode mode) : path_(path), mode_(mode) {
  f_ = OpenFile(NativePath(path), mode);
  if (!f_) {
    if (mode == OpenMode::kCreate) throw EFCreateError("Cannot create file \"" + path + "\"");
    throw EFOpenError("Cannot open file \"" + path + "\"");
  }
  std::setvbuf(f_, nullptr, _IONBF, 0);
}

RawFile::~RawFile() {
  if (f_) std::fclose(f_);
}

size_t RawFile::Read(void* buf, size_t n) {
  if (n == 0) return 0;
  return std::fread(buf, 1, n, f_);
}

size_t RawFile::Write(const void* buf, size_t n) {
  if (n == 0) return 0;
  return std::fwrite(buf, 1, n, f_);
}

bool RawFile::SeekTo(uint64_t pos) { return Seek64(f_, pos); }

uint64_t RawFile::Position() { return Tell64(f_); }

uint64_t RawFile::Size() {
  std::error_code ec;
  if (writable()) std::fflush(f_);
  auto s = fs::file_size(FsPath(NativePath(path_)), ec);
  if (!ec) return s;
  // Fall back to seeking to the end.
  uint64_t here = Tell64(f_);
#ifdef _WIN32
  _fseeki64(f_, 0, SEEK_END);
#else
  fseeko(f_, 0, SEEK_END);
#endif
  uint64_t end = Tell64(f_);
  Seek64(f_, here);
  return end;
}

bool RawFile::SetSize(uint64_t size) {
  std::fflush(f_);
  std::error_code ec;
  fs::resize_file(FsPath(NativePath(path_)), size, ec);
  return !ec;
}

void RawFile::FlushToDisk() {
  std::fflush(f_);
#ifdef _WIN32
  // FlushFileBuffers through the C runtime.
  _commit(_fileno(f_));
#endif
  // Elsewhere the C library offers no portable way; the data are handed to
  // the system when the stream closes.
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  auto st = fs::status(FsPath(NativePath(path)), ec);
  return !ec && fs::exists(st) && !fs::is_directory(st);
}

bool DirectoryExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(FsPath(NativePath(path)), ec);
}

bool CreateDirectories(const std::string& path) {
  if (path.empty()) return true;
  std::error_code ec;
  fs::create_directories(FsPath(NativePath(path)), ec);
  return DirectoryExists(path);
}

bool RemoveFile(const std::string& path) {
  std::error_code ec;
  return fs::remove(FsPath(NativePath(path)), ec);
}

int64_t FileWriteStamp(const std::string& path) {
  std::error_code ec;
  auto t = fs::last_write_time(FsPath(NativePath(path)), ec);
  if (ec) return 0;
  return static_cast<int64_t>(t.time_since_epoch().count());
}

int64_t FileWriteTime(const std::string& path) {
  std::error_code ec;
  auto t = fs::last_write_time(FsPath(NativePath(path)), ec);
  if (ec) return 0;
  auto sys = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

int64_t DosDateTimeToUnix(uint32_t dos) {
  std::tm tm{};
  tm.tm_sec = static_cast<int>((dos & 0x1F) * 2);
  tm.tm_min = static_cast<int>((dos >> 5) & 0x3F);
  tm.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
  tm.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
  tm.tm_mon = static_cast<int>(((dos >> 21) & 0x0F)) - 1;
  tm.tm_year = static_cast<int>(((dos >> 25) & 0x7F) + 80);
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  return static_cast<int64_t>(t);
}

bool SetFileDosTime(const std::string& path, uint32_t dos) {
  auto secs = DosDateTimeToUnix(dos);
  auto sys = std::chrono::system_clock::time_point(std::chrono::seconds(secs));
  std::error_code ec;
  fs::last_write_time(FsPath(NativePath(path)), std::chrono::file_clock::from_sys(sys), ec);
  return !ec;
}

bool IsReadOnly(const std::string& path) {
  std::error_code ec;
  auto st = fs::status(FsPath(NativePath(path)), ec);
  if (ec || !fs::exists(st)) return false;
  return (st.permissions() & fs::perms::owner_write) == fs::perms::none;
}

bool ClearReadOnly(const std::string& path) {
  std::error_code ec;
  fs::permissions(FsPath(NativePath(path)), fs::perms::owner_write, fs::perm_options::add, ec);
  return !ec;
}

bool ApplyAttributes(const std::string& path, uint32_t attrs, unsigned host, bool is_directory) {
  std::error_code ec;
  auto p = FsPath(NativePath(path));
  const bool read_only = (attrs & 0x01) != 0;
#ifdef _WIN32
  (void)host;
  if (is_directory) return true;
  fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  read_only ? fs::perm_options::remove : fs::perm_options::add, ec);
  return !ec;
#else
  unsigned mode = attrs >> 16;
  if (host == 3 && (mode & 0777) != 0) {
    // Permission bits only: no set-id, sticky or file-type bits reach the disk.
    fs::perms perms = static_cast<fs::perms>(mode & 0777);
    if (is_directory) perms |= fs::perms::owner_all;  // keep it usable for its entries
    fs::permissions(p, perms, fs::perm_options::replace, ec);
    return !ec;
  }
  if (is_directory) return true;
  const fs::perms w = fs::perms::owner_write;
  fs::permissions(p, w, read_only ? fs::perm_options::remove : fs::perm_options::add, ec);
  return !ec;
#endif
}

}  // namespace vsu::zip
