// TZipExtractor: archives in several parts, either numbered part files
// (mode 2) or one file per removable disk (mode 1): naming and opening the
// parts, asking for disks, and reading archive data across part ends.
//
// Invariants kept here:
//  - opening part n closes the previous part first; afterwards the current
//    part, ZipName and the archive time stamp describe part n;
//  - questions for one disk are bounded; an emptied name cancels.
#include <algorithm>
#include <cstdio>

#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/user_interface.h"
#include "zip/zip_extractor.h"

namespace vsu::zip {

namespace {

// Most questions for one disk of a removable-disk set.
constexpr int kMaxDiskPrompts = 64;

std::string Digits(int n, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*d", width, n);
  return buf;
}

}  // namespace

TBufferStream* TZipExtractor::NextPartForHeader() {
  OpenPart(current_part_no_ + 1);
  return archive_.get();
}

std::string TZipExtractor::PartFileName(int n) {
  const int last = static_cast<int>(end_central_.ThisDisk32()) + 1;
  const bool known_last = end_central_.ThisDisk32() != 0;
  TSplitPartType type = n == 1 ? spFirst : (known_last && n == last) ? spLast : spMiddle;
  if (OnFileNameForSplitPart) {
    std::string name = part_base_;
    OnFileNameForSplitPart(*this, name, n, type);
    return name;
  }
  // Candidates: the archive's name without its last extension (a set named
  // "a.b.zip" has parts "a.b.z01", and "a.zip" may be another archive),
  // then the name up to its first dot; standard sets also try the "base.z01"
  // spelling of Info-ZIP, WinZip and WinRAR. The first that exists wins.
  std::vector<std::string> bases{set_base_};
  if (part_base_ != set_base_) bases.push_back(part_base_);
  std::vector<std::string> names;
  for (const std::string& base : bases) {
    if (BlockMode == bmClassic) {
      names.push_back(base + "." + Digits(n, 3));
    } else if (known_last && n == last) {
      names.push_back(base + ".zip");
    } else {
      names.push_back(base + ".zip.z" + Digits(n, 2));
      names.push_back(base + ".z" + Digits(n, 2));
    }
  }
  for (const std::string& name : names)
    if (platform::files::FileExists(name)) return name;
  return names.front();
}

std::string TZipExtractor::AskForDisk(int n) {
  std::string name = zip_name_;
  for (int prompt = 0; prompt < kMaxDiskPrompts; ++prompt) {
    if (OnGetNextDisk) {
      OnGetNextDisk(*this, n, name);
    } else {
      int answer =
          ZipMessage(kMsgIdInsertDisk,
                     std::string(kMsgInsertDiskPrefix) + std::to_string(n) + kMsgInsertDiskSuffix,
                     platform::kMbOkCancel, "");
      if (answer == platform::kIdCancel) name.clear();
    }
    if (name.empty()) throw EUserCanceled(kMsgUserCanceledDisk);
    bool label_ok = true;
    if (CheckDiskLabels && platform_ && name.size() >= 2 && name[1] == ':') {
      std::string label = platform_->VolumeLabel(name.substr(0, 2) + "\\");
      for (char& c : label)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (label.size() > 11) label.resize(11);
      std::string tail = label.size() >= 3 ? label.substr(label.size() - 3) : label;
      label_ok = tail == Digits(n, 3);
    }
    if (label_ok && platform::files::FileExists(name)) return name;
  }
  throw EUserCanceled(kMsgUserCanceledDisk);
}

void TZipExtractor::OpenPart(int n) {
  archive_.reset();
  std::string name = multi_mode_ == 1 ? AskForDisk(n) : PartFileName(n);
  archive_ = std::make_unique<TBufferedFileStream>(name, OpenMode::kRead);
  current_part_ = n - 1;
  current_part_no_ = n;
  archive_stamp_ = archive_->WriteStamp();
  has_stamp_ = true;
  zip_name_ = name;
}

size_t TZipExtractor::ReadArchive(uint8_t* buf, size_t n) {
  size_t got = archive_->Read(buf, n);
  while (got < n && multi_mode_ != 0 &&
         current_part_ < static_cast<int>(end_central_.ThisDisk32())) {
    OpenPart(current_part_no_ + 1);
    got += archive_->Read(buf + got, n - got);
  }
  return got;
}

uint64_t TZipExtractor::ArchiveBytesFrom(uint64_t pos, uint64_t wanted, bool* exact) {
  *exact = true;
  const uint64_t size = archive_->Size();
  uint64_t held = pos < size ? size - pos : 0;
  if (held >= wanted || multi_mode_ == 0) return std::min(held, wanted);
  if (multi_mode_ == 1) {
    *exact = false;  // the other disks are not in the drive
    return held;
  }
  const int last = static_cast<int>(end_central_.ThisDisk32()) + 1;
  for (int n = current_part_no_ + 1; n <= last && held < wanted; ++n) {
    std::unique_ptr<platform::File> part =
        platform::files::OpenFile(PartFileName(n), platform::FileMode::kRead);
    const int64_t part_size = part ? part->Size() : -1;
    if (part_size > 0) held += static_cast<uint64_t>(part_size);
  }
  return std::min(held, wanted);
}

}  // namespace vsu::zip
