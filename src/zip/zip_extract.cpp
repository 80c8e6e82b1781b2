// TZipExtractor: the Extract operation. Selects the entries (FilesList
// patterns or DoAll), raises the start and completion events, and runs
// ExtractEntry for each selected entry, retrying an entry that asks for it.
// One entry's steps are in entry_extraction.cpp; output paths and their
// safety rules in output_path.cpp.
//
// Invariants kept here:
//  - the work buffers and totals (ExtractState) live for one Extract call;
//  - FilesList is emptied, the sorted view restored and OnUnZipComplete
//    raised at the end of every Extract, also when an exception leaves it;
//  - retries of one entry (new passwords) are bounded.
#include <algorithm>

#include "zip/entry_extraction.h"
#include "platform/file_system.h"
#include "zip/entry_metadata.h"
#include "zip/match_pattern.h"
#include "zip/output_path.h"
#include "zip/zip_extractor.h"

namespace vsu::zip {

namespace {

// Most attempts at one entry (each new password from OnBadPassword is one).
constexpr int kMaxEntryAttempts = 64;

}  // namespace

std::string TZipExtractor::EntryDestDir(const TZipHeaderInfo& entry) const {
  return JoinEntryDestDir(dest_dir_, RelativePathList, RecreateDirs, entry.EntryDirectory());
}

void TZipExtractor::SetAttributes(const std::string& path, bool is_directory) {
  ApplyEntryAttributes(path, work_.ExternalAttributes, work_.HostSystem(), is_directory);
}

void TZipExtractor::Skip(TSkipReason reason, const std::string& fname, int index, uint64_t size) {
  // `size` is what the entry would have written: an entry skipped before
  // its data were decoded leaves the total, so the total can reach 100 %.
  if (xs_) xs_->total_bytes -= std::min(size, xs_->total_bytes);
  if (OnSkippingFile) {
    bool retry = false;
    OnSkippingFile(*this, reason, fname, index, retry);
  }
}

int TZipExtractor::Extract() {
  cancel_ = false;
  const bool saved_busy = busy_;
  busy_ = true;
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{busy_, saved_busy};
  if (dest_dir_ == "?") return 0;
  ReadDirectory();
  OpenArchive();
  int count = 0;
  ExtractLoop(count);
  CloseArchive();
  return count;
}

void TZipExtractor::ExtractLoop(int& count) {
  const bool saved_keep = KeepZipOpen;
  KeepZipOpen = true;
  ExtractState xs;
  xs_ = &xs;
  if (!dest_dir_.empty() && !platform::files::DirectoryExists(dest_dir_))
    platform::files::ForceDirectories(dest_dir_);
  const TZipSortMode saved_mode = sort_mode_;
  const bool switch_view = multi_mode_ != 0 && sort_mode_ != ByNone;
  if (switch_view) SetSortMode(ByNone);

  auto finish = [&]() {
    xs_ = nullptr;
    files_list_.clear();
    if (switch_view) SetSortMode(saved_mode);
    else RebuildSortedView();
    KeepZipOpen = saved_keep;
  };

  try {
    const int n = EntryCount();
    xs.num_files = n;
    xs.total_bytes = 0;
    std::vector<std::string> patterns;
    for (const std::string& p : files_list_) patterns.push_back(LowerAscii(p));
    for (int i = 0; i < n; ++i) {
      PumpMessages();
      auto& r = const_cast<TZipHeaderInfo&>(Entry(i));
      r.Selected = DoAll;
      if (r.EntryFileName().empty() && !RecreateDirs) {
        r.Selected = false;
      } else if (DoAll) {
        r.Selected = true;
      } else {
        const std::string path = LowerAscii(r.StoredPath());
        for (const std::string& p : patterns) {
          if (MatchesPattern(p, path)) {
            r.Selected = true;
            break;
          }
        }
      }
      if (r.Selected) xs.total_bytes += r.UncompressedSize64();
      else --xs.num_files;
    }
    bool stop = false;
    if (OnStartUnZipInfo) OnStartUnZipInfo(*this, static_cast<int>(xs.num_files), static_cast<int64_t>(xs.total_bytes), stop);
    if (xs.num_files > 0 && !stop) {
      for (int i = 0; i < n; ++i) {
        if (!DoAll && !Entry(i).Selected) continue;
        for (int attempt = 0; attempt < kMaxEntryAttempts; ++attempt)
          if (!ExtractEntry(i, count)) break;
      }
    }
  } catch (...) {
    finish();
    if (OnUnZipComplete) OnUnZipComplete(*this, count);
    throw;
  }
  finish();
  if (OnUnZipComplete) OnUnZipComplete(*this, count);
}

bool TZipExtractor::ExtractEntry(int index, int& count) { return EntryJob(*this, index, count).Run(); }

}  // namespace vsu::zip
