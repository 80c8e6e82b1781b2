// Buffered file stream (see buffered_stream.h). Requests of at least a
// whole buffer bypass the copy: they move whole multiples of the buffer size
// in one call, which is what the buffer would have done in several.
#include "zip/buffered_stream.h"

#include <algorithm>
#include <cstring>

#include "zip/zip_errors.h"

namespace vsu::zip {

namespace {

// The wrapped file's answers as the stream counts: nothing for an error.
size_t ReadFrom(platform::File& f, void* buf, size_t n) {
  if (n == 0) return 0;
  const int64_t got = f.Read(buf, static_cast<int64_t>(n));
  return got < 0 ? 0 : static_cast<size_t>(got);
}

size_t WriteTo(platform::File& f, const void* buf, size_t n) {
  if (n == 0) return 0;
  const int64_t put = f.Write(buf, static_cast<int64_t>(n));
  return put < 0 ? 0 : static_cast<size_t>(put);
}

bool SeekFile(platform::File& f, uint64_t pos) {
  return pos <= static_cast<uint64_t>(INT64_MAX) &&
         f.Seek(static_cast<int64_t>(pos), platform::SeekOrigin::kBegin) >= 0;
}

uint64_t FileSize(platform::File& f) {
  const int64_t size = f.Size();
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

platform::FileMode ModeOf(OpenMode mode) {
  switch (mode) {
    case OpenMode::kCreate: return platform::FileMode::kCreate;
    case OpenMode::kWrite: return platform::FileMode::kReadWrite;
    case OpenMode::kRead: break;
  }
  return platform::FileMode::kRead;
}

std::unique_ptr<platform::File> OpenOrThrow(const std::string& path, OpenMode mode) {
  std::unique_ptr<platform::File> f = platform::files::OpenFile(path, ModeOf(mode));
  if (f) return f;
  if (mode == OpenMode::kCreate) throw EFCreateError("Cannot create file \"" + path + "\"");
  throw EFOpenError("Cannot open file \"" + path + "\"");
}

}  // namespace

TBufferStream::TBufferStream(std::unique_ptr<platform::File> inner, size_t buffer_size)
    : inner_(std::move(inner)), buf_(buffer_size == 0 ? 1 : buffer_size) {
  const int64_t pos = inner_->Seek(0, platform::SeekOrigin::kCurrent);
  inner_pos_ = pos < 0 ? 0 : static_cast<uint64_t>(pos);
}

TBufferStream::~TBufferStream() {
  if (!closed_) Flush();
}

bool TBufferStream::Close() {
  if (closed_) return false;
  const bool flushed = Flush();
  closed_ = true;
  return inner_->Close() && flushed;
}

bool TBufferStream::Flush() {
  if (state_ != State::kWriting) return true;
  size_t want = ptr_;
  size_t done = WriteTo(*inner_, buf_.data(), want);
  inner_pos_ += done;
  ptr_ = 0;
  end_ = 0;
  state_ = State::kIdle;
  return done == want;
}

bool TBufferStream::Refill() {
  size_t n = ReadFrom(*inner_, buf_.data(), buf_.size());
  inner_pos_ += n;
  ptr_ = 0;
  end_ = n;
  return n > 0;
}

size_t TBufferStream::Read(void* out, size_t n) {
  if (state_ == State::kWriting) Flush();
  if (state_ == State::kIdle) {
    ptr_ = end_ = 0;
    state_ = State::kReading;
  }
  auto* dst = static_cast<uint8_t*>(out);
  size_t got = 0;
  while (got < n) {
    if (ptr_ == end_ && n - got >= buf_.size()) {
      // Whole buffer loads go straight to the caller: same bytes, same
      // positions, one system call and no copy.
      size_t want = (n - got) / buf_.size() * buf_.size();
      size_t direct = ReadFrom(*inner_, dst + got, want);
      inner_pos_ += direct;
      got += direct;
      ptr_ = end_ = 0;
      if (direct < want) break;
      continue;
    }
    if (ptr_ == end_ && !Refill()) break;
    size_t take = std::min(n - got, end_ - ptr_);
    std::memcpy(dst + got, buf_.data() + ptr_, take);
    ptr_ += take;
    got += take;
  }
  return got;
}

size_t TBufferStream::Write(const void* in, size_t n) {
  if (state_ == State::kReading) {
    // Give up read-ahead: the wrapped file moves back to the logical position.
    uint64_t logical = Position();
    SeekFile(*inner_, logical);
    inner_pos_ = logical;
    ptr_ = end_ = 0;
    state_ = State::kIdle;
  }
  if (state_ == State::kIdle) {
    ptr_ = end_ = 0;
    state_ = State::kWriting;
  }
  if (n) wrote_ = true;
  const auto* src = static_cast<const uint8_t*>(in);
  size_t put = 0;
  while (put < n) {
    if (ptr_ == 0 && n - put >= buf_.size()) {
      // Whole buffers go to the file without passing through the buffer.
      size_t want = (n - put) / buf_.size() * buf_.size();
      size_t done = WriteTo(*inner_, src + put, want);
      inner_pos_ += done;
      put += done;
      if (done < want) return put;
      continue;
    }
    size_t take = std::min(n - put, buf_.size() - ptr_);
    std::memcpy(buf_.data() + ptr_, src + put, take);
    ptr_ += take;
    put += take;
    if (ptr_ == buf_.size()) {
      size_t held = ptr_;
      size_t done = WriteTo(*inner_, buf_.data(), held);
      inner_pos_ += done;
      ptr_ = 0;
      if (done < held) return put - (held - done);
    }
  }
  return put;
}

uint64_t TBufferStream::Position() const {
  switch (state_) {
    case State::kReading: return inner_pos_ - (end_ - ptr_);
    case State::kWriting: return inner_pos_ + ptr_;
    default: return inner_pos_;
  }
}

uint64_t TBufferStream::Size() {
  uint64_t file = FileSize(*inner_);
  if (state_ == State::kWriting) file = std::max(file, inner_pos_ + ptr_);
  return file;
}

int64_t TBufferStream::Seek(int64_t offset, int origin) {
  const int64_t here = static_cast<int64_t>(Position());
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = here + offset; break;
    case 2: {
      int64_t end = std::max<int64_t>(static_cast<int64_t>(FileSize(*inner_)), here);
      target = end + offset;
      break;
    }
    default: throw EStreamError(FormatMessageInt(kMsgInvalidSeekOriginFmt, origin));
  }
  if (target == here) return here;
  if (target < 0) throw EStreamError(kMsgSeekError);
  if (!Flush()) throw EStreamError(kMsgSeekError);
  if (!SeekFile(*inner_, static_cast<uint64_t>(target))) throw EStreamError(kMsgSeekError);
  inner_pos_ = static_cast<uint64_t>(target);
  ptr_ = end_ = 0;
  state_ = State::kIdle;
  return target;
}

void TBufferStream::SetSize(uint64_t size) {
  uint64_t here = Position();
  if (!Flush()) throw EStreamError(kMsgSeekError);
  ptr_ = end_ = 0;
  state_ = State::kIdle;
  if (size <= static_cast<uint64_t>(INT64_MAX)) inner_->SetSize(static_cast<int64_t>(size));
  uint64_t pos = std::min(here, size);
  SeekFile(*inner_, pos);
  inner_pos_ = pos;
}

std::unique_ptr<platform::MappedView> TBufferStream::Map(uint64_t offset, uint64_t size,
                                                         bool writable) {
  const uint64_t limit = static_cast<uint64_t>(INT64_MAX);
  if (closed_ || offset > limit || size > limit || !Flush()) return nullptr;
  std::unique_ptr<platform::MappedView> view =
      inner_->Map(static_cast<int64_t>(offset), static_cast<int64_t>(size), writable);
  // Bytes written through the view are written bytes (a flush on close
  // must include them).
  if (view && writable) wrote_ = true;
  return view;
}

void TBufferStream::PutBack() {
  if (state_ != State::kReading || ptr_ == 0) throw EStreamError(kMsgPutbackOverflow);
  --ptr_;
}

void SeekAbsolute(TBufferStream& s, uint64_t pos) {
  if (pos > static_cast<uint64_t>(INT64_MAX)) pos = s.Size();
  s.Seek(static_cast<int64_t>(pos), 0);
}

void SkipForward(TBufferStream& s, uint64_t n) {
  const uint64_t here = s.Position();
  SeekAbsolute(s, here + std::min<uint64_t>(n, static_cast<uint64_t>(INT64_MAX) - here));
}

TBufferedFileStream::TBufferedFileStream(const std::string& path, OpenMode mode, size_t buffer_size)
    : TBufferStream(OpenOrThrow(path, mode), buffer_size), path_(path), writable_(mode != OpenMode::kRead) {}

TBufferedFileStream::TBufferedFileStream(std::unique_ptr<platform::File> file, const std::string& path,
                                         size_t buffer_size)
    : TBufferStream(std::move(file), buffer_size), path_(path), writable_(true) {}

TBufferedFileStream::~TBufferedFileStream() {
  if (closed_) return;
  Flush();
  if (flush_on_close_ && wrote_something()) inner_->Flush();
}

bool TBufferedFileStream::Close() {
  if (closed_) return false;
  bool ok = Flush();
  if (flush_on_close_ && wrote_something()) ok = inner_->Flush() && ok;
  return TBufferStream::Close() && ok;
}

}  // namespace vsu::zip
