// Fuzz target: the ZIP component on a whole archive. The input is written
// to a file (the component reads files only) and run through ReadDirectory
// in each incomplete-archive mode (the last one rebuilds the list from the
// local headers), the entry list is walked, and every entry is extracted
// into a scratch folder. Only the component's exceptions may leave; a
// crash, a hang or an unjustified allocation is a finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "zip/zip_extractor.h"

namespace {

std::string ScratchDir() {
  static std::string dir = [] {
    std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string d = base + "/vsu-zip-fuzz-" + std::to_string(::getpid());
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vsu::zip;
  const std::string dir = ScratchDir();
  const std::string archive = dir + "/in.zip";
  const std::string out = dir + "/out";
  {
    std::FILE* f = std::fopen(archive.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  for (TIncompleteZipMode mode : {izAssumeMulti, izAssumeNotAZip, izAssumeBad}) {
    TZipExtractor z;
    z.DoProcessMessages = false;
    z.IncompleteZipMode = mode;
    z.Password = "pw";
    try {
      z.SetZipName(archive);
      z.ReadDirectory();
      for (int i = 0; i < z.EntryCount(); ++i) {
        const TZipHeaderInfo& e = z.Entry(i);
        (void)e.UncompressedSize64();
        (void)z.EntryName(i);
      }
      z.SetSortMode(ByRate);
      z.SetSortMode(ByNone);
      if (mode == izAssumeBad) {
        z.SetDestDir(out);
        z.RecreateDirs = true;
        z.OverwriteMode = Always;
        z.DoAll = true;
        z.Extract();
      }
    } catch (const vsu::Exception&) {
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(out, ec);
  return 0;
}
