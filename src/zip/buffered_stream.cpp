// Buffered file stream (see buffered_stream.h). Requests of at least a
// whole buffer bypass the copy: they move whole multiples of the buffer size
// in one call, which is what the buffer would have done in several.
#include "zip/buffered_stream.h"

#include <algorithm>
#include <cstring>

#include "zip/zip_errors.h"

namespace vsu::zip {

TBufferStream::TBufferStream(std::unique_ptr<RawFile> inner, size_t buffer_size)
    : inner_(std::move(inner)), buf_(buffer_size == 0 ? 1 : buffer_size) {
  inner_pos_ = inner_->Position();
}

TBufferStream::~TBufferStream() {
  Flush();
}

bool TBufferStream::Flush() {
  if (state_ != State::kWriting) return true;
  size_t want = ptr_;
  size_t done = want ? inner_->Write(buf_.data(), want) : 0;
  inner_pos_ += done;
  ptr_ = 0;
  end_ = 0;
  state_ = State::kIdle;
  return done == want;
}

bool TBufferStream::Refill() {
  size_t n = inner_->Read(buf_.data(), buf_.size());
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
      size_t direct = inner_->Read(dst + got, want);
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
    inner_->SeekTo(logical);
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
      size_t done = inner_->Write(src + put, want);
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
      size_t done = inner_->Write(buf_.data(), held);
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
  uint64_t file = inner_->Size();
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
      int64_t end = std::max<int64_t>(static_cast<int64_t>(inner_->Size()), here);
      target = end + offset;
      break;
    }
    default: throw EStreamError(FormatMessageInt(kMsgInvalidSeekOriginFmt, origin));
  }
  if (target == here) return here;
  if (target < 0) throw EStreamError(kMsgSeekError);
  if (!Flush()) throw EStreamError(kMsgSeekError);
  if (!inner_->SeekTo(static_cast<uint64_t>(target))) throw EStreamError(kMsgSeekError);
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
  inner_->SetSize(size);
  uint64_t pos = std::min(here, size);
  inner_->SeekTo(pos);
  inner_pos_ = pos;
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
    : TBufferStream(std::make_unique<RawFile>(path, mode), buffer_size) {}

TBufferedFileStream::~TBufferedFileStream() {
  Flush();
  if (flush_on_close_ && wrote_something()) inner_->FlushToDisk();
}

}  // namespace vsu::zip
