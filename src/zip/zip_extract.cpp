// TZipExtractor, second half: selection of entries, output paths, the
// overwrite rules, the compressed-data reader and the output step that feed
// the entry decoders, decryption and the CRC check.
//
// Invariants kept here:
//  - the three work buffers live for one Extract call only;
//  - an entry's output stream is closed before the entry ends, whatever
//    happens; a file that failed its check is deleted;
//  - the output step never lets more than the declared size reach the disk;
//  - the reader never hands out more than the entry's compressed size;
//  - retries of one entry (new passwords) are bounded.
#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "platform/user_interface.h"
#include "zip/crc32.h"
#include "zip/decoder.h"
#include "zip/explode.h"
#include "zip/file_io.h"
#include "zip/inflate.h"
#include "zip/match_pattern.h"
#include "zip/name_codec.h"
#include "zip/pk_crypt.h"
#include "zip/unreduce.h"
#include "zip/unshrink.h"
#include "zip/zip_extractor.h"

namespace vsu::zip {

namespace {

constexpr size_t kBlock = 32768;
// Most attempts at one entry (each new password from OnBadPassword is one).
constexpr int kMaxEntryAttempts = 64;
// Preallocation of an output file is skipped when the declared size is far
// beyond what the entry's compressed data could expand to (deflate cannot
// exceed about 1032:1), so a lying header cannot reserve gigabytes of disk.
constexpr uint64_t kMaxExpansion = 1100;

void SeekAbsolute(TBufferStream& s, uint64_t pos) {
  if (pos > static_cast<uint64_t>(INT64_MAX)) pos = s.Size();
  s.Seek(static_cast<int64_t>(pos), 0);
}

// The folder part of an output path: up to its last '\' or '/' (Windows
// takes both as separators, and so does the POSIX side after NativePath).
std::string DirectoryOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// A path component that names the parent directory, also in the forms
// Windows reads as "..": trailing blanks and dots are dropped there.
bool IsParentComponent(const std::string& c) {
  size_t end = c.find_last_not_of(' ');
  if (end == std::string::npos) return false;
  std::string t = c.substr(0, end + 1);
  return t.size() >= 2 && t.find_first_not_of('.') == std::string::npos;
}

// Cuts a UTF-8 text to at most n bytes without splitting a character.
std::string CutUtf8(const std::string& s, size_t n) {
  if (s.size() <= n) return s;
  size_t cut = n;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut);
}

}  // namespace

struct TZipExtractor::ExtractState {
  std::vector<uint8_t> in_buf = std::vector<uint8_t>(kBlock + 1);
  std::vector<uint8_t> out_buf = std::vector<uint8_t>(kBlock + 1);
  int64_t num_files = 0;
  uint64_t total_bytes = 0;
  uint64_t total_written = 0;
  // Per entry.
  uint32_t crc = 0xFFFFFFFF;
  uint64_t written = 0;
  uint64_t remaining = 0;
  uint64_t size = 0;
  TBufferedFileStream* out = nullptr;
  bool encrypted = false;
  TraditionalDecryptor decryptor;
};

// The compressed-data reader: hands out the entry's data a block at a time,
// decrypted, never more than the entry's compressed size.
class EntryReader : public CompressedInput {
 public:
  explicit EntryReader(TZipExtractor& z) : z_(z), xs_(*z.xs_) {}

  bool NextByte(uint8_t& b) override {
    if (pos_ == len_ && !Refill()) return false;
    b = xs_.in_buf[pos_++];
    return true;
  }

  bool truncated() const { return truncated_; }

  size_t Read(uint8_t* out, size_t n) override {
    size_t got = 0;
    while (got < n) {
      if (pos_ == len_ && !Refill()) break;
      size_t take = std::min(n - got, len_ - pos_);
      std::memcpy(out + got, xs_.in_buf.data() + pos_, take);
      pos_ += take;
      got += take;
    }
    return got;
  }

 private:
  bool Refill() {
    if (xs_.remaining == 0) return false;
    z_.PumpMessages();
    size_t n = static_cast<size_t>(std::min<uint64_t>(kBlock, xs_.remaining));
    xs_.remaining -= n;
    size_t got = z_.ReadArchive(xs_.in_buf.data(), n);
    if (got < n) {
      // The archive ends inside the entry's data. The decoder gets what is
      // there: a self-terminating stream that ends in it still succeeds
      // (its declared compressed size was wrong); a decoder that needs more
      // fails, and the caller reports the premature end.
      truncated_ = true;
      xs_.remaining = 0;
      if (got == 0) return false;
      n = got;
    }
    if (xs_.encrypted) {
      if (z_.OnDecrypt) z_.OnDecrypt(z_, xs_.in_buf.data(), n, z_.Password);
      else xs_.decryptor.Decrypt(xs_.in_buf.data(), n);
    }
    pos_ = 0;
    len_ = n;
    return true;
  }

  TZipExtractor& z_;
  TZipExtractor::ExtractState& xs_;
  bool truncated_ = false;
  size_t pos_ = 0;
  size_t len_ = 0;
};

// The output step: size check, write, CRC, progress.
class EntrySink : public OutputSink {
 public:
  explicit EntrySink(TZipExtractor& z) : z_(z), xs_(*z.xs_) {}

  void Put(const uint8_t* data, size_t n) override {
    if (n == 0) return;
    if (n > xs_.size || xs_.written > xs_.size - n) throw EBiggerThanUncompressed();
    if (xs_.out->Write(data, n) < n) throw ECantWriteUCF();
    xs_.crc = Crc32Update(xs_.crc, data, n);
    xs_.written += n;
    xs_.total_written += n;
    if (z_.OnFilePercentDone) z_.OnFilePercentDone(z_, Percent(xs_.written, xs_.size));
    if (z_.OnTotalPercentDone) z_.OnTotalPercentDone(z_, Percent(xs_.total_written, xs_.total_bytes));
  }

 private:
  static int Percent(uint64_t part, uint64_t whole) {
    if (whole == 0) return 0;
    long double p = static_cast<long double>(part) * 100.0L / static_cast<long double>(whole);
    int v = static_cast<int>(p + 0.5L);
    return v > 100 ? 100 : v;
  }
  TZipExtractor& z_;
  TZipExtractor::ExtractState& xs_;
};

// ---- Paths ----------------------------------------------------------------------

std::string TZipExtractor::EntryDestDir(const TZipHeaderInfo& entry) const {
  if (RecreateDirs && !entry.EntryDirectory().empty()) {
    std::string d = entry.EntryDirectory();
    for (const std::string& item : RelativePathList) {
      if (item.size() <= d.size() && CompareTextAscii(d.substr(0, item.size()), item) == 0) {
        d = d.substr(item.size());
        break;
      }
    }
    const bool rooted = !d.empty() && (d[0] == '\\' || (d.size() >= 2 && d[1] == ':'));
    if (!rooted) return dest_dir_ + "\\" + d;
    if (dest_dir_.empty()) return d;
    if (d[0] == '\\') return dest_dir_ + d;
    return dest_dir_ + d.substr(2);
  }
  return dest_dir_ + "\\";
}

bool TZipExtractor::SafeRelativePath(const TZipHeaderInfo& entry) const {
  // The part of the output path that comes from the archive: whatever
  // EntryDestDir adds after DestDir, plus the file name.
  // Called with a non-empty DestDir (Extract uses "." for an empty one).
  std::string dir = EntryDestDir(entry);
  if (dest_dir_.empty() || dir.compare(0, dest_dir_.size(), dest_dir_) != 0) return false;
  std::string rel = dir.substr(dest_dir_.size()) + entry.EntryFileName();
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('\\', start);
    if (end == std::string::npos) end = rel.size();
    std::string comp = rel.substr(start, end - start);
    if (IsParentComponent(comp)) return false;
    if (comp.find(':') != std::string::npos) return false;
    if (comp.find('\0') != std::string::npos) return false;
#ifndef _WIN32
    if (comp.find('/') != std::string::npos) return false;
#endif
    start = end + 1;
  }
  return true;
}

void TZipExtractor::SetAttributes(const std::string& path, bool is_directory) {
#ifdef _WIN32
  // The platform layer sets every attribute bit as stored; without it only
  // the read-only bit can be given.
  if (platform_) {
    platform_->ChangeFileAttributes(path, work_.ExternalAttributes);
    return;
  }
#endif
  ApplyAttributes(path, work_.ExternalAttributes, work_.HostSystem(), is_directory);
}

// ---- Extract -----------------------------------------------------------------------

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
  if (!dest_dir_.empty() && !DirectoryExists(dest_dir_)) CreateDirectories(dest_dir_);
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

bool TZipExtractor::ExtractEntry(int index, int& count) {
  ExtractState& xs = *xs_;
  work_.Assign(Entry(index));
  const uint64_t usize = work_.UncompressedSize64();
  uint64_t data_start = 0;

  if (!work_.EntryFileName().empty()) {
    if (multi_mode_ != 0 && current_part_ != static_cast<int>(work_.DiskNumberStart32()))
      OpenPart(static_cast<int>(work_.DiskNumberStart32()) + 1);
    SeekAbsolute(*archive_, work_.LocalHeaderOffset64());
    uint8_t lh[30];
    if (ReadArchive(lh, 30) < 30) throw EFatalUnzipError();
    const uint64_t skip = static_cast<uint64_t>(GetU16(lh + 26)) + GetU16(lh + 28);
    SeekAbsolute(*archive_, archive_->Position() + skip);
    data_start = archive_->Position();
  }

  // Without a destination the entries go below the current directory.
  const std::string saved_dest = dest_dir_;
  if (dest_dir_.empty()) dest_dir_ = ".";
  const std::string dir = EntryDestDir(work_);
  const bool safe = SafeRelativePath(work_);
  dest_dir_ = saved_dest;

  if (work_.EntryFileName().empty()) {
    if (RecreateDirs) {
      if (!safe) {
        Skip(srUnsafePath, dir, index, usize);
        return false;
      }
      std::string d = NativePath(dir);
      if (d.size() > 1 && (d.back() == '\\' || d.back() == '/')) d.pop_back();
      if (!DirectoryExists(d)) CreateDirectories(d);
      if (RetainAttributes) SetAttributes(d, true);
    }
    ++count;
    return false;
  }

  // Handlers and the file system see the path with the native separators.
  std::string fname = NativePath(dir + work_.EntryFileName());
  if (!safe) {
    Skip(srUnsafePath, fname, index, usize);
    return false;
  }
  bool skip = false;
  if (OnStartUnZip) OnStartUnZip(*this, index, fname, skip);
  if (skip) return false;
  {
    std::string parent = DirectoryOf(fname);
    if (!parent.empty() && !DirectoryExists(parent)) CreateDirectories(parent);
  }

  // Encryption header check.
  xs.encrypted = work_.Encrypted();
  uint64_t csize = work_.CompressedSize64();
  if (xs.encrypted) {
    const uint8_t check = EncryptionCheckByte(work_.GeneralFlags, work_.DosDateTime, work_.Crc32);
    for (int attempt = 0;; ++attempt) {
      SeekAbsolute(*archive_, data_start);
      uint8_t header[kEncryptionHeaderSize];
      bool ok = false;
      if (csize >= kEncryptionHeaderSize && ReadArchive(header, sizeof header) == sizeof header) {
        xs.decryptor.Reset(EncodeCp936(Password));
        ok = DecryptEncryptionHeader(xs.decryptor, header, check);
      }
      if (ok) break;
      std::string next = Password;
      if (OnBadPassword && attempt + 1 < kMaxEntryAttempts) OnBadPassword(*this, index, next);
      if (next == Password || !OnBadPassword || attempt + 1 >= kMaxEntryAttempts) {
        Skip(srBadPassword, work_.StoredPath(), index, usize);
        return false;
      }
      Password = next;
    }
    csize -= kEncryptionHeaderSize;
  }

  // Existing file.
  if (OverwriteMode != Always && FileExists(fname)) {
    bool overwrite = false;
    switch (OverwriteMode) {
      case Prompt:
        if (OnPromptForOverwrite) {
          OnPromptForOverwrite(*this, overwrite, index, fname);
        } else {
          std::string text = CutUtf8(std::string(kMsgReplaceFilePrefix) + EntryName(index) + "?", 300);
          overwrite = ZipMessage(kMsgIdReplaceFile, text, platform::kMbYesNo, kMsgReplaceFileCaption) ==
                      platform::kIdYes;
        }
        break;
      case ifNewer:
      case ifOlder: {
        int64_t entry_time = DosDateTimeToUnix(FixDosDateTime(work_.DosDateTime));
        int64_t file_time = FileWriteTime(fname);
        overwrite = OverwriteMode == ifNewer ? entry_time > file_time : entry_time < file_time;
        break;
      }
      default: break;
    }
    if (!overwrite) {
      Skip(srNoOverwrite, fname, index, usize);
      return false;
    }
  }

  // An entry rebuilt from a local header alone whose sizes and CRC follow
  // its data (flag bit 3) has nothing to check its output against: it fails
  // its check instead of producing an unverified file.
  if (recovery_ && (work_.GeneralFlags & 0x0008) != 0 && work_.CentralHeaderPos == 0) {
    if (OnBadCRC) OnBadCRC(*this, 0, work_.Crc32, index);
    return false;
  }

  // Output file.
  std::unique_ptr<TBufferedFileStream> out;
  try {
    try {
      out = std::make_unique<TBufferedFileStream>(fname, OpenMode::kCreate);
    } catch (const EFCreateError&) {
      if (!ReplaceReadOnly) throw;
      ClearReadOnly(fname);
      out = std::make_unique<TBufferedFileStream>(fname, OpenMode::kCreate);
    }
  } catch (const EStreamError&) {
    Skip(srCreateError, fname, index, usize);
    return false;
  }
  out->set_flush_on_close(FlushFilesOnClose);
  if (usize <= csize * kMaxExpansion + kBlock) out->SetSize(usize);
  out->Seek(0, 0);

  xs.crc = 0xFFFFFFFF;
  xs.written = 0;
  xs.size = usize;
  xs.remaining = csize;
  xs.out = out.get();
  SeekAbsolute(*archive_, data_start + (xs.encrypted ? kEncryptionHeaderSize : 0));

  bool bigger = false;
  EntryReader reader(*this);
  EntrySink sink(*this);
  try {
    const uint16_t method = work_.CompressionMethod;
    switch (method) {
      case 0:
        while (xs.remaining > 0) {
          PumpMessages();
          size_t n = static_cast<size_t>(std::min<uint64_t>(kBlock, xs.remaining));
          xs.remaining -= n;
          if (ReadArchive(xs.out_buf.data(), n) < n) throw EFatalUnzipError();
          if (xs.encrypted) xs.decryptor.Decrypt(xs.out_buf.data(), n);
          sink.Put(xs.out_buf.data(), n);
        }
        break;
      case 1: Unshrink(reader, sink, usize); break;
      case 2:
      case 3:
      case 4:
      case 5: Unreduce(reader, sink, usize, method - 1); break;
      case 6: {
        ImplodeParams params;
        params.large_window = (work_.GeneralFlags & 0x02) != 0;
        params.literal_tree = (work_.GeneralFlags & 0x04) != 0;
        Explode(reader, sink, usize, params);
        break;
      }
      case 8: Inflate(reader, sink, csize, usize, work_.Crc32); break;
      default:
        ZipMessage(kMsgIdUnknownMethod, kMsgUnknownMethod, platform::kMbOk, kMsgUnknownMethodCaption);
        break;
    }
  } catch (const EBiggerThanUncompressed&) {
    bigger = true;
  } catch (const EZLibError&) {
    xs.out = nullptr;
    out.reset();
    if (reader.truncated()) throw EFatalUnzipError();
    throw;
  } catch (...) {
    xs.out = nullptr;
    out.reset();
    throw;
  }
  xs.out = nullptr;
  out.reset();

  const uint32_t final_crc = ~xs.crc;
  // A file shorter than its declared size would keep the zeros of its
  // preallocation: that is a failed check as much as a CRC mismatch.
  const bool passed = !bigger && final_crc == work_.Crc32 && xs.written == usize;
  if (passed) {
    SetFileDosTime(fname, FixDosDateTime(work_.DosDateTime));
    if (RetainAttributes) SetAttributes(fname, false);
    if (OnEndUnZip) OnEndUnZip(*this, index, fname);
    ++count;
    return false;
  }
  RemoveFile(fname);
  if (xs.encrypted) {
    std::string next = Password;
    if (OnBadPassword) OnBadPassword(*this, index, next);
    if (OnBadPassword && next != Password) {
      Password = next;
      return true;
    }
    Skip(srBadPassword, work_.StoredPath(), index, 0);
  } else if (OnBadCRC) {
    OnBadCRC(*this, final_crc, work_.Crc32, index);
  }
  return false;
}

}  // namespace vsu::zip
