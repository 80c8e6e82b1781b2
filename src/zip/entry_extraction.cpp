// One entry's extraction: the compressed-data reader and the output step
// that feed the decoders, and the steps of EntryJob (see entry_extraction.h).
#include "zip/entry_extraction.h"

#include <algorithm>
#include <cstring>

#include "platform/file_system.h"
#include "platform/user_interface.h"
#include "zip/crc32.h"
#include "zip/decoder.h"
#include "zip/entry_metadata.h"
#include "zip/explode.h"
#include "zip/inflate.h"
#include "zip/name_codec.h"
#include "zip/output_path.h"
#include "zip/unreduce.h"
#include "zip/unshrink.h"
#include "zip/zip_format.h"

namespace vsu::zip {

namespace files = platform::files;

namespace {

// Most attempts at one encryption header (each new password is one).
constexpr int kMaxPasswordAttempts = 64;
// Preallocation of an output file is skipped when the declared size is far
// beyond what the entry's compressed data could expand to (deflate cannot
// exceed about 1032:1), so a lying header cannot reserve gigabytes of disk.
constexpr uint64_t kMaxExpansion = 1100;
// The overwrite question shows at most this many bytes of text.
constexpr size_t kMaxPromptText = 300;

// Cuts a UTF-8 text to at most n bytes without splitting a character.
std::string CutUtf8(const std::string& s, size_t n) {
  if (s.size() <= n) return s;
  size_t cut = n;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut);
}

}  // namespace

// ---- Reader and output step --------------------------------------------------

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
    size_t n = static_cast<size_t>(std::min<uint64_t>(kExtractBlock, xs_.remaining));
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
      if (z_.OnDecrypt)
        z_.OnDecrypt(z_, xs_.in_buf.data(), n, z_.Password);
      else
        xs_.decryptor.Decrypt(xs_.in_buf.data(), n);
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
    if (xs_.out->Write(data, n) < n) throw ECantWriteUCF::ForFile(xs_.out_name);
    xs_.crc = Crc32Update(xs_.crc, data, n);
    Account(n);
  }

  // Counts and reports n bytes that reached the file another way (written
  // through a memory view and checked already).
  void Account(size_t n) {
    xs_.written += n;
    xs_.total_written += n;
    if (z_.OnFilePercentDone) z_.OnFilePercentDone(z_, Percent(xs_.written, xs_.size));
    if (z_.OnTotalPercentDone)
      z_.OnTotalPercentDone(z_, Percent(xs_.total_written, xs_.total_bytes));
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

// ---- The steps -------------------------------------------------------------------

EntryJob::EntryJob(TZipExtractor& z, int index, int& count)
    : z_(z), xs_(*z.xs_), work_(z.work_), index_(index), count_(count) {}

bool EntryJob::Run() {
  work_.Assign(z_.Entry(index_));
  usize_ = work_.UncompressedSize64();
  if (!work_.EntryFileName().empty()) LocateData();

  const EntryPlacement place = PlaceEntry(z_.dest_dir_, z_.RelativePathList, z_.RecreateDirs,
                                          work_.EntryDirectory(), work_.EntryFileName());
  if (work_.EntryFileName().empty()) return ExtractDirectory(place.dir, place.safe);

  // Handlers and the file system see the path with the native separators.
  fname_ = files::NativePath(place.dir + work_.EntryFileName());
  if (!place.safe) {
    z_.Skip(srUnsafePath, fname_, index_, usize_);
    return false;
  }
  bool skip = false;
  if (z_.OnStartUnZip) z_.OnStartUnZip(z_, index_, fname_, skip);
  if (skip) return false;
  const std::string parent = DirectoryOf(fname_);
  if (!parent.empty() && !files::DirectoryExists(parent)) files::ForceDirectories(parent);

  if (!CheckPassword() || !MayReplaceExisting() || UncheckableStreamedEntry()) return false;

  bool clear_read_only = false;
  OutputFile out;
  if (!TargetReplaceable(&clear_read_only) || !out.Create(fname_)) {
    z_.Skip(srCreateError, fname_, index_, usize_);
    return false;
  }
  TBufferedFileStream& stream = out.stream();
  stream.set_flush_on_close(z_.FlushFilesOnClose);
  const uint64_t data_at = data_start_ + (xs_.encrypted ? kEncryptionHeaderSize : 0);
  csize_held_ = z_.ArchiveBytesFrom(data_at, csize_, &held_exact_);
  Preallocate(stream);

  xs_.crc = kCrc32Initial;
  xs_.written = 0;
  xs_.size = usize_;
  xs_.remaining = csize_;
  xs_.out = &stream;
  xs_.out_name = fname_;
  struct Detach {
    TZipExtractor::ExtractState& xs;
    ~Detach() { xs.out = nullptr; }
  } detach{xs_};
  const bool bigger = !Decode();
  // What the check is about to approve must be on the disk, not in a buffer.
  if (!out.Close()) throw ECantWriteUCF::ForFile(fname_);
  return Conclude(bigger, out, clear_read_only);
}

void EntryJob::LocateData() {
  if (z_.multi_mode_ != 0 && z_.current_part_ != static_cast<int>(work_.DiskNumberStart32()))
    z_.OpenPart(static_cast<int>(work_.DiskNumberStart32()) + 1);
  TBufferStream& archive = *z_.archive_;
  SeekAbsolute(archive, work_.LocalHeaderOffset64());
  uint8_t lh[kLocalHeaderSize];
  if (z_.ReadArchive(lh, sizeof lh) < sizeof lh) throw EFatalUnzipError();
  // Only the local name and extra lengths are taken from the local header.
  const uint64_t skip =
      static_cast<uint64_t>(GetU16(lh + kLocalNameLengthAt)) + GetU16(lh + kLocalExtraLengthAt);
  SeekAbsolute(archive, archive.Position() + skip);
  data_start_ = archive.Position();
}

bool EntryJob::ExtractDirectory(const std::string& dir, bool safe) {
  if (z_.RecreateDirs) {
    if (!safe) {
      z_.Skip(srUnsafePath, dir, index_, usize_);
      return false;
    }
    std::string d = files::NativePath(dir);
    if (d.size() > 1 && (d.back() == '\\' || d.back() == '/')) d.pop_back();
    if (!files::DirectoryExists(d)) files::ForceDirectories(d);
    if (z_.RetainAttributes) z_.SetAttributes(d, true);
  }
  ++count_;
  return false;
}

bool EntryJob::CheckPassword() {
  xs_.encrypted = work_.Encrypted();
  csize_ = work_.CompressedSize64();
  if (!xs_.encrypted) return true;
  const uint8_t check = EncryptionCheckByte(work_.GeneralFlags, work_.DosDateTime, work_.Crc32);
  for (int attempt = 0;; ++attempt) {
    SeekAbsolute(*z_.archive_, data_start_);
    uint8_t header[kEncryptionHeaderSize];
    bool ok = false;
    if (csize_ >= kEncryptionHeaderSize && z_.ReadArchive(header, sizeof header) == sizeof header) {
      xs_.decryptor.Reset(EncodeCp936(z_.Password));
      ok = DecryptEncryptionHeader(xs_.decryptor, header, check);
    }
    if (ok) break;
    const bool may_ask = z_.OnBadPassword && attempt + 1 < kMaxPasswordAttempts;
    std::string next = z_.Password;
    if (may_ask) z_.OnBadPassword(z_, index_, next);
    if (!may_ask || next == z_.Password) {
      z_.Skip(srBadPassword, work_.StoredPath(), index_, usize_);
      return false;
    }
    z_.Password = next;
  }
  csize_ -= kEncryptionHeaderSize;
  return true;
}

bool EntryJob::MayReplaceExisting() {
  if (z_.OverwriteMode == Always || !files::FileExists(fname_)) return true;
  bool overwrite = false;
  switch (z_.OverwriteMode) {
    case Prompt:
      if (z_.OnPromptForOverwrite) {
        z_.OnPromptForOverwrite(z_, overwrite, index_, fname_);
      } else {
        const std::string text = CutUtf8(
            std::string(kMsgReplaceFilePrefix) + z_.EntryName(index_) + "?", kMaxPromptText);
        overwrite = z_.ZipMessage(kMsgIdReplaceFile, text, platform::kMbYesNo,
                                  kMsgReplaceFileCaption) == platform::kIdYes;
      }
      break;
    case ifNewer:
    case ifOlder: {
      const int order = CompareWithFileTime(FixDosDateTime(work_.DosDateTime), fname_);
      overwrite = z_.OverwriteMode == ifNewer ? order > 0 : order < 0;
      break;
    }
    default:
      break;
  }
  if (!overwrite) z_.Skip(srNoOverwrite, fname_, index_, usize_);
  return overwrite;
}

// An entry rebuilt from a local header alone whose sizes and CRC follow its
// data has nothing to check its output against: it fails its check instead
// of producing an unverified file.
bool EntryJob::UncheckableStreamedEntry() {
  if (!z_.recovery_ || (work_.GeneralFlags & kFlagDataDescriptor) == 0 ||
      work_.CentralHeaderPos != 0)
    return false;
  if (z_.OnBadCRC) z_.OnBadCRC(z_, 0, work_.Crc32, index_);
  return true;
}

bool EntryJob::TargetReplaceable(bool* clear_read_only) {
  const uint32_t attributes = files::FileAttributes(fname_);
  if (attributes == platform::kInvalidAttributes) return true;
  // The target is never written: it is opened only to learn whether a
  // writer could, as the replacement must be allowed where that is.
  if (files::OpenFile(fname_, platform::FileMode::kReadWrite)) return true;
  *clear_read_only = z_.ReplaceReadOnly && (attributes & platform::kAttrDirectory) == 0 &&
                     (attributes & platform::kAttrReadOnly) != 0;
  return *clear_read_only;
}

void EntryJob::Preallocate(TBufferedFileStream& out) {
  if (usize_ <= csize_held_ * kMaxExpansion + kExtractBlock) out.SetSize(usize_);
  out.Seek(0, 0);
}

bool EntryJob::Decode() {
  SeekAbsolute(*z_.archive_, data_start_ + (xs_.encrypted ? kEncryptionHeaderSize : 0));
  EntryReader reader(z_);
  EntrySink sink(z_);
  // Deflate's fast path sizes its buffer by the compressed size: what the
  // archive holds of it, when every part could be counted.
  const uint64_t inflate_csize = held_exact_ ? csize_held_ : csize_;
  const uint16_t method = work_.CompressionMethod;
  try {
    switch (method) {
      case kMethodStored:
        while (xs_.remaining > 0) {
          z_.PumpMessages();
          const size_t n = static_cast<size_t>(std::min<uint64_t>(kExtractBlock, xs_.remaining));
          xs_.remaining -= n;
          if (z_.ReadArchive(xs_.out_buf.data(), n) < n) throw EFatalUnzipError();
          if (xs_.encrypted) xs_.decryptor.Decrypt(xs_.out_buf.data(), n);
          sink.Put(xs_.out_buf.data(), n);
        }
        break;
      case kMethodShrunk:
        Unshrink(reader, sink, usize_);
        break;
      case kMethodReduced1:
      case kMethodReduced1 + 1:
      case kMethodReduced1 + 2:
      case kMethodReduced4:
        Unreduce(reader, sink, usize_, method - kMethodReduced1 + 1);
        break;
      case kMethodImploded:
        Explode(reader, sink, usize_, ImplodeParams::FromFlags(work_.GeneralFlags));
        break;
      case kMethodDeflated:
        if (!InflateMapped(sink)) Inflate(reader, sink, inflate_csize, usize_, work_.Crc32);
        break;
      default:
        // Nothing is written: the check decides (it fails unless the entry
        // is empty with a CRC of 0).
        z_.ZipMessage(kMsgIdUnknownMethod, kMsgUnknownMethod, platform::kMbOk,
                      kMsgUnknownMethodCaption);
        break;
    }
  } catch (const EBiggerThanUncompressed&) {
    return false;
  } catch (const EZLibError&) {
    if (reader.truncated()) throw EFatalUnzipError();
    throw;
  }
  return true;
}

bool EntryJob::InflateMapped(EntrySink& sink) {
  // Entries the fast path's own buffers take, entries whose sizes do not
  // fit each other, and data that do not lie whole in the open part go to
  // Inflate.
  const uint64_t archive_size = z_.archive_->Size();
  if (!InflateHasFastPath() || xs_.encrypted || InflateTakesFastPath(csize_, usize_) ||
      usize_ > MaxInflatedSize(csize_) || csize_ == 0 || data_start_ > archive_size ||
      csize_ > archive_size - data_start_ || xs_.out->Size() != usize_) {
    return false;
  }
  std::unique_ptr<platform::MappedView> in = z_.archive_->Map(data_start_, csize_, false);
  if (!in) return false;
  std::unique_ptr<platform::MappedView> out = xs_.out->Map(0, usize_, true);
  if (!out) return false;
  z_.PumpMessages();
  if (!InflateWhole(in->data(), static_cast<size_t>(csize_), out->data(),
                    static_cast<size_t>(usize_), work_.Crc32)) {
    return false;
  }
  // The output step's counters and events, in the blocks the streaming
  // engine hands over; the CRC-32 was checked whole.
  for (uint64_t done = 0; done < usize_;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kInflateOutputBlock, usize_ - done));
    sink.Account(n);
    done += n;
  }
  xs_.crc = ~work_.Crc32;
  xs_.remaining = 0;
  return true;
}

bool EntryJob::Conclude(bool bigger, OutputFile& out, bool clear_read_only) {
  const uint32_t final_crc = ~xs_.crc;
  // A file shorter than its declared size would keep the zeros of its
  // preallocation: that is a failed check as much as a CRC mismatch.
  const bool passed = !bigger && final_crc == work_.Crc32 && xs_.written == usize_;
  if (passed) {
    SetFileDosTime(out.temp_path(), FixDosDateTime(work_.DosDateTime));
    if (z_.RetainAttributes) z_.SetAttributes(out.temp_path(), false);
    // With FlushFilesOnClose the file's data are on the disk already; its
    // move then gets there before the entry counts.
    if (!out.Commit(clear_read_only, z_.FlushFilesOnClose, nullptr)) {
      // The target could not be replaced (in use, for instance): it stays.
      out.Discard();
      z_.Skip(srCreateError, fname_, index_, 0);
      return false;
    }
    if (z_.OnEndUnZip) z_.OnEndUnZip(z_, index_, fname_);
    ++count_;
    return false;
  }
  // The new file goes; the target was never touched.
  out.Discard();
  if (xs_.encrypted) {
    std::string next = z_.Password;
    if (z_.OnBadPassword) z_.OnBadPassword(z_, index_, next);
    if (z_.OnBadPassword && next != z_.Password) {
      z_.Password = next;
      return true;
    }
    z_.Skip(srBadPassword, work_.StoredPath(), index_, 0);
  } else if (z_.OnBadCRC) {
    z_.OnBadCRC(z_, final_crc, work_.Crc32, index_);
  }
  return false;
}

}  // namespace vsu::zip
