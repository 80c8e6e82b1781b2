// Fuzz target: the ZIP component on a whole archive. The input is written
// to a file (the component reads files only) and run through ReadDirectory
// in each incomplete-archive mode (the last one rebuilds the list from the
// local headers), the entry list is walked, and every entry is extracted
// into a scratch folder. Only the component's exceptions may leave; a
// crash, a hang or an unjustified allocation is a finding.
//
// The scratch folder is made new and private (mkdtemp) once per process and
// removed with everything in it when the process ends.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "zip/zip_extractor.h"

namespace {

class ScratchDir {
 public:
  ScratchDir() {
    const std::string base = std::filesystem::exists("/dev/shm")
                                 ? std::string("/dev/shm")
                                 : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/vsu-zip-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // Entries may have been given read-only modes: make everything
    // removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Made on first use, removed at exit (libFuzzer ends with exit()).
const std::string& Scratch() {
  static ScratchDir dir;
  return dir.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vsu::zip;
  const std::string& dir = Scratch();
  if (dir.empty()) return 0;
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
