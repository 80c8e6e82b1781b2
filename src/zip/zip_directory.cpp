// TZipExtractor, first half: naming the archive, opening it, loading its
// central directory, recovery from local headers, multi-part sets and the
// message helper. Extraction is in zip_extract.cpp.
//
// Invariants kept here:
//  - a load either completes (lists built, view rebuilt) or ends in an
//    exception after ClearDirectory, except the dropped EIncompleteZip of
//    ReadDirectory, which leaves no list;
//  - every loop over archive data advances the stream by at least one byte
//    per step or ends, so a hostile count cannot make it spin;
//  - records exist only for headers that were read whole.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/user_interface.h"
#include "zip/file_io.h"
#include "zip/match_pattern.h"
#include "zip/name_codec.h"
#include "zip/zip_extractor.h"

namespace vsu::zip {

namespace {

// Most repetitions of OpenArchive for an OnInCompleteZip handler that
// leaves the archive as it was.
constexpr int kMaxIncompleteRetries = 8;
// Most questions for one disk of a removable-disk set.
constexpr int kMaxDiskPrompts = 64;

std::string FileNamePart(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string DirPart(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string ExtensionOf(const std::string& path) {
  std::string name = FileNamePart(path);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeExtension(const std::string& path, const std::string& ext) {
  std::string name = FileNamePart(path);
  size_t dot = name.find_last_of('.');
  std::string dir = path.substr(0, path.size() - name.size());
  return dir + (dot == std::string::npos ? name : name.substr(0, dot)) + ext;
}

std::string Digits(int n, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*d", width, n);
  return buf;
}

// Seeks to an absolute 64-bit position; positions beyond what a signed
// offset holds go to the end of the file (reads there give nothing).
void SeekAbsolute(TBufferStream& s, uint64_t pos) {
  if (pos > static_cast<uint64_t>(INT64_MAX)) pos = s.Size();
  s.Seek(static_cast<int64_t>(pos), 0);
}

// Skips n bytes forward.
void SkipForward(TBufferStream& s, uint64_t n) {
  SeekAbsolute(s, s.Position() + std::min<uint64_t>(n, static_cast<uint64_t>(INT64_MAX) - s.Position()));
}

}  // namespace

TZipExtractor::TZipExtractor() = default;

TZipExtractor::~TZipExtractor() {
  try {
    ClearDirectory();
  } catch (...) {
  }
}

void TZipExtractor::SetPlatform(platform::Platform* p) {
  platform_ = p;
  if (p && !HasCp936Decoder()) {
    SetCp936Decoder([p](std::string_view b) { return p->ToUtf8(b, platform::CodePage::kAnsi); });
    SetCp936Encoder([p](std::string_view t) { return p->FromUtf8(t, platform::CodePage::kAnsi); });
  }
}

void TZipExtractor::PumpMessages() {
  if (!DoProcessMessages) return;
  if (MessagePump) MessagePump();
  else if (ui_) ui_->ProcessMessages();
}

// ---- Properties -------------------------------------------------------------

void TZipExtractor::SetZipName(const std::string& value) {
  if (CompareTextAscii(value, zip_name_) == 0 && value.size() == zip_name_.size()) return;
  std::string name = value;
  if (!name.empty() && name.back() == '?') {
    std::string chosen;
    bool ok = false;
    if (ui_) {
      platform::OpenFileRequest req;
      req.title = kMsgOpenZipTitle;
      req.filter = kMsgOpenZipFilter;
      std::string dir = DirPart(name.substr(0, name.size() - 1));
      req.initial_dir = (!dir.empty() && DirectoryExists(dir)) ? dir : "C:\\";
      ok = ui_->OpenFileDialog(req, &chosen);
    }
    if (!ok) throw EUserCanceled(kMsgUserCanceledZipName);
    name = chosen;
  }
  zip_name_ = name;
  std::string file = FileNamePart(name);
  size_t dot = file.find('.');
  part_base_ = name.substr(0, name.size() - file.size()) + (dot == std::string::npos ? file : file.substr(0, dot));
  size_t last_dot = file.find_last_of('.');
  set_base_ = name.substr(0, name.size() - file.size()) +
              (last_dot == std::string::npos ? file : file.substr(0, last_dot));
  DiscardLists();
  has_stamp_ = false;
  archive_stamp_ = 0;
  end_central_.Reset();
  CloseArchiveAlways();
  recovery_ = false;
}

void TZipExtractor::SetDestDir(const std::string& value) {
  std::string dir = value;
  if (dir == "?") {
    // No directory-selection dialog is offered by the platform layer: the
    // request counts as cancelled.
    throw EUserCanceled(kMsgUserCanceledDestDir);
  }
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
#ifndef _WIN32
  else if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
#endif
  dest_dir_ = dir;
}

void TZipExtractor::SetRootDir(const std::string& value) {
  root_dir_ = value;
  if (!root_dir_.empty() && root_dir_.back() != '\\') root_dir_ += '\\';
  RelativePathList.assign(1, root_dir_);
}

void TZipExtractor::SetSortMode(TZipSortMode mode) {
  sort_mode_ = mode;
  RebuildSortedView();
}

// ---- Lists --------------------------------------------------------------------

void TZipExtractor::DiscardLists() {
  view_.reset();
  main_list_.reset();
}

void TZipExtractor::RebuildSortedView() {
  view_.reset();
  if (!main_list_ || sort_mode_ == ByNone) return;
  view_ = std::make_unique<TSortedZip>(sort_mode_, TDuplicates::dupAccept, false);
  for (int i = 0; i < main_list_->Count(); ++i) view_->AddRecord(main_list_->Item(i));
}

int TZipExtractor::EntryCount() const { return main_list_ ? main_list_->Count() : 0; }

const TZipHeaderInfo& TZipExtractor::Entry(int index) const {
  const TSortedZip* v = view_ ? view_.get() : main_list_.get();
  if (!v || index < 0 || index >= v->Count())
    throw EListError(FormatMessageInt(kMsgIndexOutOfRangeFmt, index));
  return *v->Item(index);
}

std::string TZipExtractor::EntryName(int index) const { return Entry(index).EntryFileName(); }

void TZipExtractor::ClearDirectory() {
  CloseArchiveAlways();
  DiscardLists();
  end_central_.Reset();
  recovery_ = false;
  has_stamp_ = false;
  archive_stamp_ = 0;
  current_part_ = 0;
  current_part_no_ = 1;
  multi_mode_ = 0;
  zip_name_.clear();
}

// ---- Opening and loading ---------------------------------------------------------

void TZipExtractor::CloseArchive() {
  if (!KeepZipOpen) archive_.reset();
}

void TZipExtractor::CloseArchiveAlways() { archive_.reset(); }

void TZipExtractor::ReadDirectory() {
  cancel_ = false;
  const bool saved_busy = busy_;
  busy_ = true;
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{busy_, saved_busy};
  for (int attempt = 0;; ++attempt) {
    try {
      OpenArchive();
      break;
    } catch (const EIncompleteZip&) {
      CloseArchiveAlways();
      if (OnInCompleteZip && attempt + 1 < kMaxIncompleteRetries) continue;
      break;
    } catch (...) {
      ClearDirectory();
      throw;
    }
  }
  CloseArchive();
}

void TZipExtractor::OpenArchive() {
  if (!archive_) archive_ = std::make_unique<TBufferedFileStream>(zip_name_, OpenMode::kRead);
  if (main_list_ && has_stamp_ && archive_->WriteStamp() == archive_stamp_) return;
  LoadCentralDirectory();
}

TBufferStream* TZipExtractor::NextPartForHeader() {
  OpenPart(current_part_no_ + 1);
  return archive_.get();
}

void TZipExtractor::LoadCentralDirectory() {
  archive_stamp_ = archive_->WriteStamp();
  has_stamp_ = true;
  DiscardLists();

  std::unique_ptr<TBufferedFileStream> side;
  bool found = end_central_.FindEndOfCentral(*archive_);
  if (found && end_central_.ThisDisk32() < end_central_.CentralStartDisk32()) found = false;
  if (!found) {
    std::string side_name = ChangeExtension(zip_name_, ".zfc");
    if (FileExists(side_name)) {
      try {
        side = std::make_unique<TBufferedFileStream>(side_name, OpenMode::kRead);
        if (end_central_.FindEndOfCentral(*side)) found = true;
        else side.reset();
      } catch (const EStreamError&) {
        side.reset();
      }
    }
  }

  TBufferStream* s = archive_.get();
  if (found) {
    current_part_ = side ? 0 : static_cast<int>(end_central_.ThisDisk32());
    if (end_central_.ThisDisk32() != 0) {
      if (multi_mode_ == 0) {
        bool removable = false;
        if (platform_ && zip_name_.size() >= 2 && zip_name_[1] == ':') {
          auto type = platform_->DriveTypeOf(zip_name_.substr(0, 2) + "\\");
          removable = type == platform::DriveType::kRemovable || type == platform::DriveType::kCdRom;
        }
        multi_mode_ = removable ? 1 : 2;
      }
    } else {
      multi_mode_ = 0;
    }
    if (end_central_.TotalEntries64() > 0) {
      if (!side && multi_mode_ != 0 &&
          static_cast<int64_t>(end_central_.CentralStartDisk32()) != current_part_) {
        OpenPart(static_cast<int>(end_central_.CentralStartDisk32()) + 1);
        s = archive_.get();
      }
      if (side) {
        s = side.get();
        s->Seek(0, 0);
      } else {
        SeekAbsolute(*s, end_central_.CentralOffset64());
      }
    }
  } else {
    TIncompleteZipMode mode = IncompleteZipMode;
    if (OnInCompleteZip) {
      OnInCompleteZip(*this, mode);
      IncompleteZipMode = mode;
    }
    switch (IncompleteZipMode) {
      case izAssumeNotAZip: throw ENotAZipFile();
      case izAssumeMulti: throw EIncompleteZip();
      case izAssumeBad:
        if (!RecoverFromLocalHeaders()) {
          ClearDirectory();
          throw EBadZipFile();
        }
        s = archive_.get();
        break;
    }
  }

  if (!main_list_) main_list_ = std::make_unique<TSortedZip>(ByNone, TDuplicates::dupError, true);
  view_.reset();
  current_part_no_ = static_cast<int>(end_central_.ThisDisk32()) + 1;

  TZipHeaderInfo* prev = nullptr;
  uint16_t prev_extra = 0;
  const bool multi = multi_mode_ != 0;
  for (uint64_t i = 0; i < end_central_.TotalEntries64();) {
    PumpMessages();
    auto rec = std::make_unique<TZipHeaderInfo>();
    rec->NameConversion = OEMConvert;
    TZipHeaderInfo::NextPartHook hook;
    if (multi && !recovery_ && !side) hook = [this]() { return NextPartForHeader(); };
    bool ok = rec->ReadCentralHeader(s, hook);
    if (!ok && prev && prev_extra > 0) {
      prev->CentralExtraLength = 0;
      if (s->Position() >= prev_extra) s->Seek(-static_cast<int64_t>(prev_extra), 1);
      ok = rec->ReadCentralHeader(s, hook);
    }
    prev = nullptr;
    prev_extra = 0;
    if (ok && !recovery_) {
      TZipHeaderInfo* added = rec.get();
      bool duplicate = false;
      try {
        main_list_->AddRecord(added);
        rec.release();
      } catch (const EListError&) {
        duplicate = true;
      }
      if (duplicate) {
        rec.reset();
        if (RecoverFromLocalHeaders()) {
          side.reset();
          s = archive_.get();
          i = 0;
          continue;
        }
        ClearDirectory();
        throw EBadZipFile();
      }
      if (end_central_.ThisDisk32() != 0 && added->FileCommentLength > 0) {
        SkipForward(*s, added->CentralExtraLength);
        std::string comment(added->FileCommentLength, '\0');
        size_t got = s->Read(comment.data(), comment.size());
        comment.resize(got);
        added->FileComment = std::make_unique<std::string>(comment);
      } else {
        SkipForward(*s, static_cast<uint64_t>(added->CentralExtraLength) + added->FileCommentLength);
      }
      if (added->CentralExtraLength != 0) {
        prev = added;
        prev_extra = added->CentralExtraLength;
      }
      ++i;
    } else if (ok) {
      bool hit = false;
      int at = main_list_->Search(rec.get(), hit);
      if (hit) {
        TZipHeaderInfo* target = main_list_->Item(at);
        const uint64_t own_offset = target->LocalHeaderOffset64();
        target->Assign(*rec);
        target->SetLocalHeaderOffset64(own_offset);
      }
      SkipForward(*s, static_cast<uint64_t>(rec->CentralExtraLength) + rec->FileCommentLength);
      ++i;
    } else {
      if (recovery_) break;
      if (multi || !RecoverFromLocalHeaders()) {
        ClearDirectory();
        throw EBadZipFile();
      }
      side.reset();
      s = archive_.get();
      i = 0;
    }
  }

  if (end_central_.ThisDisk32() != 0 && end_central_.ArchiveCommentLength > 0) {
    TBufferStream* cs = side.get();
    if (!cs) {
      if (current_part_ != static_cast<int>(end_central_.ThisDisk32()))
        OpenPart(static_cast<int>(end_central_.ThisDisk32()) + 1);
      cs = archive_.get();
    }
    SeekAbsolute(*cs, static_cast<uint64_t>(end_central_.ArchiveCommentPos));
    std::string comment(end_central_.ArchiveCommentLength, '\0');
    comment.resize(cs->Read(comment.data(), comment.size()));
    end_central_.ArchiveComment = std::make_unique<std::string>(comment);
    end_central_.Modified = false;
  }
  if (side) current_part_ = 0;
  RebuildSortedView();
}

bool TZipExtractor::RecoverFromLocalHeaders() {
  if (recovery_) return false;
  recovery_ = true;
  DiscardLists();
  TBufferStream& s = *archive_;
  std::string ext = LowerAscii(ExtensionOf(zip_name_));
  SeekAbsolute(s, ext == ".exe" ? 14000 : 0);

  static const uint8_t kSig[4] = {0x50, 0x4B, 0x03, 0x04};
  int matched = 0;
  uint64_t counter = 0;
  bool candidate = false;
  uint8_t b;
  while (!candidate) {
    if (s.Read(&b, 1) != 1) return false;
    if (++counter % 10240 == 0) PumpMessages();
    if (b == kSig[matched]) {
      ++matched;
    } else {
      matched = b == kSig[0] ? 1 : 0;
    }
    if (matched == 4) {
      matched = 0;
      uint8_t v[2];
      size_t got = s.Read(v, 2);
      counter += got;
      if (got == 2 && v[1] < 10) candidate = true;
      else if (got < 2) return false;
    }
  }
  s.Seek(-6, 1);
  main_list_ = std::make_unique<TSortedZip>(ByNone, TDuplicates::dupError, true);
  view_.reset();
  for (;;) {
    auto rec = std::make_unique<TZipHeaderInfo>();
    rec->NameConversion = OEMConvert;
    if (!rec->ReadLocalHeader(s)) break;
    PumpMessages();
    TZipHeaderInfo* r = rec.get();
    try {
      main_list_->AddRecord(r);
      rec.release();
    } catch (const EListError&) {
      break;
    }
    if ((r->GeneralFlags & 0x0008) && r->CompressedSize64() == 0) {
      // A streamed entry: its sizes follow the data. Without them the next
      // header cannot be found and the entry cannot be checked.
      if (!FindDataDescriptor(s, *r, s.Position() + r->LocalExtraLength)) break;
      continue;
    }
    uint64_t skip = r->CompressedSize64() + r->LocalExtraLength;
    if (r->GeneralFlags & 0x0008) skip += 16;
    SkipForward(s, skip);
  }
  end_central_.SetThisDisk(0);
  current_part_ = 0;
  end_central_.SetCentralOffset(s.Position());
  end_central_.SetTotalEntries(static_cast<uint64_t>(EntryCount()));
  current_part_no_ = 1;
  return true;
}

// Finds the data descriptor of a streamed entry whose local header carries
// no sizes: the first "PK\x07\x08" record after `data_start` whose
// compressed size equals the bytes between (for a stored entry, also one
// whose uncompressed size does), or, for writers that leave the
// signature out, the 12 bytes right before the next header signature when
// they say so. Takes CRC and sizes from it and leaves the stream after it.
// Scans at most to the end of the archive; false when nothing fits.
bool TZipExtractor::FindDataDescriptor(TBufferStream& s, TZipHeaderInfo& r, uint64_t data_start) {
  auto u32 = [](const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  };
  auto take = [&](const uint8_t* d) {  // d: CRC, compressed size, uncompressed size
    r.Crc32 = u32(d);
    r.SetCompressedSize64(u32(d + 4));
    r.SetUncompressedSize64(u32(d + 8));
  };
  const uint64_t size = s.Size();
  if (data_start > size) return false;
  SeekAbsolute(s, data_start);
  uint8_t window[16] = {};  // the last 16 bytes read, oldest first
  uint64_t pos = data_start;  // position just after window[15]
  uint64_t counter = 0;
  uint8_t b;
  while (s.Read(&b, 1) == 1) {
    std::memmove(window, window + 1, 15);
    window[15] = b;
    ++pos;
    if (++counter % 10240 == 0) PumpMessages();
    if (pos < data_start + 4 || window[12] != 0x50 || window[13] != 0x4B) continue;
    const uint32_t sig = u32(window + 12);
    const uint64_t sig_at = pos - 4;
    if (sig == 0x08074B50) {
      uint8_t d[12];
      const int64_t here = static_cast<int64_t>(s.Position());
      const uint64_t between = sig_at - data_start;
      if (s.Read(d, 12) == 12) {
        if (u32(d + 4) == between) {
          take(d);
          return true;
        }
        // A stored entry's data is its plain bytes: a descriptor whose
        // uncompressed size spans them is believed over its compressed size.
        if (r.CompressionMethod == 0 && u32(d + 8) == between) {
          take(d);
          r.SetCompressedSize64(between);
          return true;
        }
      }
      s.Seek(here, 0);
    } else if ((sig == 0x04034B50 || sig == 0x02014B50) && sig_at >= data_start + 12 &&
               u32(window + 4) == sig_at - 12 - data_start) {
      take(window);
      SeekAbsolute(s, sig_at);
      return true;
    }
  }
  return false;
}

std::string TZipExtractor::ArchiveComment() {
  if (end_central_.ArchiveComment) return *end_central_.ArchiveComment;
  if (end_central_.ArchiveCommentLength == 0 || zip_name_.empty()) return {};
  std::unique_ptr<TBufferedFileStream> own;
  TBufferStream* s = archive_.get();
  uint64_t keep = 0;
  if (!s) {
    own = std::make_unique<TBufferedFileStream>(zip_name_, OpenMode::kRead);
    s = own.get();
  } else {
    keep = s->Position();
  }
  SeekAbsolute(*s, static_cast<uint64_t>(end_central_.ArchiveCommentPos));
  std::string comment(end_central_.ArchiveCommentLength, '\0');
  comment.resize(s->Read(comment.data(), comment.size()));
  if (!own) SeekAbsolute(*s, keep);
  end_central_.ArchiveComment = std::make_unique<std::string>(comment);
  return comment;
}

// ---- Multi-part sets -------------------------------------------------------------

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
    if (FileExists(name)) return name;
  return names.front();
}

std::string TZipExtractor::AskForDisk(int n) {
  std::string name = zip_name_;
  for (int prompt = 0; prompt < kMaxDiskPrompts; ++prompt) {
    if (OnGetNextDisk) {
      OnGetNextDisk(*this, n, name);
    } else {
      int answer = ZipMessage(kMsgIdInsertDisk,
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
    if (label_ok && FileExists(name)) return name;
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

// ---- Messages ---------------------------------------------------------------------

int TZipExtractor::ZipMessage(int id, const std::string& text, uint32_t flags, const std::string& caption) {
  if (OnHandleMessage) {
    int ret = 0;
    OnHandleMessage(*this, id, text, caption, flags, ret);
    return ret;
  }
  if (ui_) return ui_->ShowMessageBox(text, caption, flags);
  switch (flags & platform::kMbTypeMask) {
    case platform::kMbOk: return platform::kIdOk;
    case platform::kMbYesNo: return platform::kIdNo;
    default: return platform::kIdCancel;
  }
}

}  // namespace vsu::zip
