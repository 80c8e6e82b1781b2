// vsu-zip: the ZIP extraction component on the command line.
//
//   vsu-zip list ARCHIVE
//   vsu-zip test ARCHIVE [--password P] [--recover]
//   vsu-zip extract ARCHIVE DESTDIR [--password P] [--pattern PAT]... [--recover]
//
// extract without patterns unpacks every entry as the updater does
// (RecreateDirs, OverwriteMode Always, stored attributes); with patterns the
// component's own selection decides. test extracts into a new private
// temporary folder (mkdtemp) that is removed afterwards. --recover rebuilds
// the entry list from the local headers when the archive has no end record.
// Exit status: 0 when every selected entry was extracted and passed its
// check; 1 when some entry did not, or an output file could not be written
// (which stops the run; the message names the file); 2 when the archive
// could not be read; 64 for a usage error.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/posix/posix_platform.h"
#include "zip/name_codec.h"
#include "zip/zip_extractor.h"

namespace {

using namespace vsu::zip;

const char* MethodName(uint16_t m) {
  switch (m) {
    case 0: return "stored";
    case 1: return "shrunk";
    case 2: return "reduce1";
    case 3: return "reduce2";
    case 4: return "reduce3";
    case 5: return "reduce4";
    case 6: return "imploded";
    case 8: return "deflated";
    default: return "unknown";
  }
}

std::string ForDisplay(const std::string& stored) {
  std::string s = stored;
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

int Usage() {
  std::cerr << "usage: vsu-zip list ARCHIVE\n"
               "       vsu-zip test ARCHIVE [--password P] [--recover]\n"
               "       vsu-zip extract ARCHIVE DESTDIR [--password P] [--pattern PAT]... [--recover]\n";
  return 64;
}

const char* SkipText(TSkipReason r) {
  switch (r) {
    case srBadPassword: return "wrong password";
    case srNoOverwrite: return "existing file kept";
    case srCreateError: return "cannot create output file";
    case srUnsafePath: return "path would leave the destination directory";
  }
  return "skipped";
}

int List(TZipExtractor& z) {
  z.ReadDirectory();
  for (int i = 0; i < z.EntryCount(); ++i) {
    const TZipHeaderInfo& e = z.Entry(i);
    uint32_t d = e.DosDateTime;
    std::printf("%-8s %12llu %12llu %08x %04u-%02u-%02u %02u:%02u:%02u%s %s\n", MethodName(e.CompressionMethod),
                static_cast<unsigned long long>(e.CompressedSize64()),
                static_cast<unsigned long long>(e.UncompressedSize64()), e.Crc32, ((d >> 25) & 0x7F) + 1980,
                (d >> 21) & 0x0F, (d >> 16) & 0x1F, (d >> 11) & 0x1F, (d >> 5) & 0x3F, (d & 0x1F) * 2,
                e.Encrypted() ? " *" : "  ", ForDisplay(e.StoredPath()).c_str());
  }
  return 0;
}

int Run(TZipExtractor& z, const std::string& dest, const std::vector<std::string>& patterns, bool quiet) {
  z.SetDestDir(dest);
  z.RecreateDirs = true;
  z.OverwriteMode = Always;
  z.RetainAttributes = true;
  if (patterns.empty()) {
    z.DoAll = true;
  } else {
    z.DoAll = false;
    z.SetFilesList(patterns);
  }
  int selected = 0;
  int failed_reports = 0;
  z.OnStartUnZipInfo = [&](TZipExtractor&, int n, int64_t, bool&) { selected = n; };
  z.OnSkippingFile = [&](TZipExtractor& zz, TSkipReason r, const std::string& f, int i, bool&) {
    std::cerr << "vsu-zip: " << ForDisplay(zz.Entry(i).StoredPath()) << ": " << SkipText(r) << "\n";
    ++failed_reports;
  };
  z.OnBadCRC = [&](TZipExtractor& zz, uint32_t calc, uint32_t stored, int i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "CRC %08x, expected %08x", calc, stored);
    std::cerr << "vsu-zip: " << ForDisplay(zz.Entry(i).StoredPath()) << ": failed its check (" << buf
              << ")\n";
    ++failed_reports;
  };
  z.OnEndUnZip = [&](TZipExtractor& zz, int i, const std::string&) {
    if (!quiet) std::cout << "ok " << ForDisplay(zz.Entry(i).StoredPath()) << "\n";
  };
  int count = z.Extract();
  if (count < selected) {
    std::cerr << "vsu-zip: " << (selected - count) << " of " << selected << " entries not extracted\n";
    return 1;
  }
  return failed_reports == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Stored names in code page 936: the platform layer's iconv conversion.
  SetCp936Decoder([](std::string_view b) { return vsu::platform::ConvertEncoding(b, "GBK", "UTF-8"); });
  SetCp936Encoder([](std::string_view t) { return vsu::platform::ConvertEncoding(t, "UTF-8", "GBK"); });
  if (argc < 3) return Usage();
  std::string cmd = argv[1];
  std::string archive = argv[2];
  std::vector<std::string> positional, patterns;
  std::string password;
  bool recover = false;
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--password" && i + 1 < argc) password = argv[++i];
    else if (a == "--pattern" && i + 1 < argc) patterns.push_back(argv[++i]);
    else if (a == "--recover") recover = true;
    else if (!a.empty() && a[0] == '-') return Usage();
    else positional.push_back(a);
  }
  TZipExtractor z;
  z.DoProcessMessages = false;
  z.Password = password;
  if (recover) z.IncompleteZipMode = izAssumeBad;
  try {
    z.SetZipName(archive);
    if (cmd == "list" && positional.empty()) return List(z);
    if (cmd == "extract" && positional.size() == 1) return Run(z, positional[0], patterns, true);
    if (cmd == "test" && positional.empty()) {
      // A folder nobody else can have prepared: made new, private, with an
      // unpredictable name.
      std::string pattern = (std::filesystem::temp_directory_path() / "vsu-zip-test-XXXXXX").string();
      if (::mkdtemp(pattern.data()) == nullptr) {
        std::cerr << "vsu-zip: cannot make a temporary folder below "
                  << std::filesystem::temp_directory_path().string() << "\n";
        return 2;
      }
      const std::filesystem::path tmp = pattern;
      int rc;
      try {
        rc = Run(z, tmp.string(), patterns, false);
      } catch (...) {
        std::error_code ec;
        std::filesystem::remove_all(tmp, ec);
        throw;
      }
      std::error_code ec;
      std::filesystem::remove_all(tmp, ec);
      if (rc == 0) std::cout << "No errors detected in " << archive << "\n";
      return rc;
    }
    return Usage();
  } catch (const ECantWriteUCF& e) {
    std::cerr << "vsu-zip: " << (e.file().empty() ? archive : e.file()) << ": " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "vsu-zip: " << archive << ": " << e.what() << "\n";
    return 2;
  }
}
