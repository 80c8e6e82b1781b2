// TZipExtractor: naming the archive, opening it and loading its central
// directory, the entry list and its sorted view, the message helper.
// Recovery from local headers is in zip_recovery.cpp, multi-part sets in
// zip_parts.cpp, extraction in zip_extract.cpp and zip_entry.cpp.
//
// Loading runs in four steps (LoadCentralDirectory):
//   1. FindEndRecord: the end record of the archive, else of the ".zfc" side
//      file;
//   2. PositionAtCentral (found) or HandleMissingEnd (not found: an
//      exception by IncompleteZipMode, or recovery from the local headers);
//   3. ReadCentralHeaders: one record per central header, with the retry
//      rule for a wrong extra length, duplicates and damage sending the load
//      to the recovery, and the recovery's merge of central data;
//   4. LoadSpannedComment: a multi-part archive's comment.
//
// Invariants kept here:
//  - a load either completes (lists built, view rebuilt) or ends in an
//    exception after ClearDirectory, except the dropped EIncompleteZip of
//    ReadDirectory, which leaves no list;
//  - every loop over archive data advances the stream by at least one byte
//    per step or ends, so a hostile count cannot make it spin;
//  - records exist only for headers that were read whole.
#include <algorithm>

#include "platform/platform.h"
#include "platform/user_interface.h"
#include "platform/file_system.h"
#include "zip/match_pattern.h"
#include "zip/name_codec.h"
#include "zip/zip_extractor.h"

namespace vsu::zip {

namespace {

// Most repetitions of OpenArchive for an OnInCompleteZip handler that
// leaves the archive as it was.
constexpr int kMaxIncompleteRetries = 8;

std::string FileNamePart(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string DirPart(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string ChangeExtension(const std::string& path, const std::string& ext) {
  std::string name = FileNamePart(path);
  size_t dot = name.find_last_of('.');
  std::string dir = path.substr(0, path.size() - name.size());
  return dir + (dot == std::string::npos ? name : name.substr(0, dot)) + ext;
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
      req.initial_dir = (!dir.empty() && platform::files::DirectoryExists(dir)) ? dir : "C:\\";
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
  // One trailing separator goes; "/" is one on every system this runs on.
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  else if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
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

// ---- Loading the central directory ----------------------------------------

void TZipExtractor::LoadCentralDirectory() {
  archive_stamp_ = archive_->WriteStamp();
  has_stamp_ = true;
  DiscardLists();

  std::unique_ptr<TBufferedFileStream> side;
  TBufferStream* s = FindEndRecord(side) ? PositionAtCentral(side.get()) : HandleMissingEnd();

  if (!main_list_) main_list_ = std::make_unique<TSortedZip>(ByNone, TDuplicates::dupError, true);
  view_.reset();
  current_part_no_ = static_cast<int>(end_central_.ThisDisk32()) + 1;

  ReadCentralHeaders(s, side);
  LoadSpannedComment(side.get());
  if (side) current_part_ = 0;
  RebuildSortedView();
}

bool TZipExtractor::FindEndRecord(std::unique_ptr<TBufferedFileStream>& side) {
  bool found = end_central_.FindEndOfCentral(*archive_);
  // A part number below the central directory's start part is no end record.
  if (found && end_central_.ThisDisk32() < end_central_.CentralStartDisk32()) found = false;
  if (found) return true;
  const std::string side_name = ChangeExtension(zip_name_, ".zfc");
  if (!platform::files::FileExists(side_name)) return false;
  try {
    side = std::make_unique<TBufferedFileStream>(side_name, OpenMode::kRead);
    if (end_central_.FindEndOfCentral(*side)) return true;
  } catch (const EStreamError&) {
  }
  side.reset();
  return false;
}

TBufferStream* TZipExtractor::PositionAtCentral(TBufferStream* side) {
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
  if (end_central_.TotalEntries64() == 0) return archive_.get();
  if (side) {
    side->Seek(0, 0);
    return side;
  }
  if (multi_mode_ != 0 && static_cast<int64_t>(end_central_.CentralStartDisk32()) != current_part_)
    OpenPart(static_cast<int>(end_central_.CentralStartDisk32()) + 1);
  SeekAbsolute(*archive_, end_central_.CentralOffset64());
  return archive_.get();
}

TBufferStream* TZipExtractor::HandleMissingEnd() {
  TIncompleteZipMode mode = IncompleteZipMode;
  if (OnInCompleteZip) {
    OnInCompleteZip(*this, mode);
    IncompleteZipMode = mode;
  }
  switch (IncompleteZipMode) {
    case izAssumeNotAZip: throw ENotAZipFile();
    case izAssumeBad:
      if (!RecoverFromLocalHeaders()) {
        ClearDirectory();
        throw EBadZipFile();
      }
      return archive_.get();
    case izAssumeMulti:
    default: throw EIncompleteZip();
  }
}

std::unique_ptr<TZipHeaderInfo> TZipExtractor::ReadOneCentralHeader(TBufferStream*& s, bool from_side,
                                                                    TZipHeaderInfo* prev, uint16_t prev_extra) {
  auto rec = std::make_unique<TZipHeaderInfo>();
  rec->NameConversion = OEMConvert;
  TZipHeaderInfo::NextPartHook hook;
  if (multi_mode_ != 0 && !recovery_ && !from_side) hook = [this]() { return NextPartForHeader(); };
  if (rec->ReadCentralHeader(s, hook)) return rec;
  // The previous header's extra length may have been wrong: read this one
  // again where it would start without that extra field.
  if (prev && prev_extra > 0) {
    prev->CentralExtraLength = 0;
    if (s->Position() >= prev_extra) s->Seek(-static_cast<int64_t>(prev_extra), 1);
    if (rec->ReadCentralHeader(s, hook)) return rec;
  }
  return nullptr;
}

void TZipExtractor::MergeRecoveredRecord(const TZipHeaderInfo& central, TBufferStream& s) {
  bool hit = false;
  const int at = main_list_->Search(&central, hit);
  if (hit) {
    TZipHeaderInfo* target = main_list_->Item(at);
    const uint64_t own_offset = target->LocalHeaderOffset64();
    target->Assign(central);
    target->SetLocalHeaderOffset64(own_offset);
  }
  SkipForward(s, static_cast<uint64_t>(central.CentralExtraLength) + central.FileCommentLength);
}

void TZipExtractor::SkipCentralTail(TBufferStream& s, TZipHeaderInfo& added) {
  if (end_central_.ThisDisk32() != 0 && added.FileCommentLength > 0) {
    // Entry comments of a multi-part archive are read now: later their part
    // may not be at hand.
    SkipForward(s, added.CentralExtraLength);
    std::string comment(added.FileCommentLength, '\0');
    comment.resize(s.Read(comment.data(), comment.size()));
    added.FileComment = std::make_unique<std::string>(comment);
  } else {
    SkipForward(s, static_cast<uint64_t>(added.CentralExtraLength) + added.FileCommentLength);
  }
}

void TZipExtractor::ReadCentralHeaders(TBufferStream*& s, std::unique_ptr<TBufferedFileStream>& side) {
  TZipHeaderInfo* prev = nullptr;  // the last record read, when its extra length was not 0
  uint16_t prev_extra = 0;
  uint64_t i = 0;
  // The list now comes from the local headers: the central headers are
  // read again from the start and merged into it.
  auto restart_after_recovery = [&] {
    side.reset();
    s = archive_.get();
    i = 0;
  };
  while (i < end_central_.TotalEntries64()) {
    PumpMessages();
    std::unique_ptr<TZipHeaderInfo> rec = ReadOneCentralHeader(s, side != nullptr, prev, prev_extra);
    prev = nullptr;
    prev_extra = 0;
    if (!rec) {
      if (recovery_) break;
      if (multi_mode_ != 0 || !RecoverFromLocalHeaders()) {
        ClearDirectory();
        throw EBadZipFile();
      }
      restart_after_recovery();
      continue;
    }
    if (recovery_) {
      MergeRecoveredRecord(*rec, *s);
      ++i;
      continue;
    }
    TZipHeaderInfo* added = rec.get();
    try {
      main_list_->AddRecord(added);
      rec.release();
    } catch (const EListError&) {
      // A second header for the same local header.
      rec.reset();
      if (!RecoverFromLocalHeaders()) {
        ClearDirectory();
        throw EBadZipFile();
      }
      restart_after_recovery();
      continue;
    }
    SkipCentralTail(*s, *added);
    if (added->CentralExtraLength != 0) {
      prev = added;
      prev_extra = added->CentralExtraLength;
    }
    ++i;
  }
}

void TZipExtractor::LoadSpannedComment(TBufferStream* side) {
  if (end_central_.ThisDisk32() == 0 || end_central_.ArchiveCommentLength == 0) return;
  TBufferStream* cs = side;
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
