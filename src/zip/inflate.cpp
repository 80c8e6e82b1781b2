// Method 8, Deflate: zlib streaming engine and libdeflate fast path.
#include "zip/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>

#include "zip/zip_errors.h"

#ifdef VSU_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace vsu::zip {
namespace {

constexpr size_t kInputBlock = 32768;

// Ends a z_stream however the inflate loop is left.
struct ZStreamGuard {
  z_stream* zs;
  bool live = true;
  ~ZStreamGuard() {
    if (live) inflateEnd(zs);
  }
};

#ifdef VSU_HAVE_LIBDEFLATE
// Gives back bytes already read, then rethrows what stopped the read (if
// anything), exactly where the original reader would have thrown it.
class ReplayInput final : public CompressedInput {
 public:
  ReplayInput(const uint8_t* data, size_t size, std::exception_ptr error)
      : data_(data), size_(size), error_(std::move(error)) {}
  bool NextByte(uint8_t& byte) override {
    if (pos_ < size_) {
      byte = data_[pos_++];
      return true;
    }
    if (error_) std::rethrow_exception(error_);
    return false;
  }
  size_t Read(uint8_t* out, size_t n) override {
    if (pos_ >= size_) {
      if (error_) std::rethrow_exception(error_);
      return 0;
    }
    size_t k = std::min(n, size_ - pos_);
    std::copy(data_ + pos_, data_ + pos_ + k, out);
    pos_ += k;
    return k;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  std::exception_ptr error_;
};

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor* Decompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(
      libdeflate_alloc_decompressor());
  return d.get();
}

// Reads up to `n` bytes; a failure of the reader is kept, not thrown.
size_t ReadAll(CompressedInput& in, uint8_t* buf, size_t n, std::exception_ptr& error) {
  size_t got = 0;
  try {
    while (got < n) {
      size_t k = in.Read(buf + got, n - got);
      if (k == 0) break;
      got += k;
    }
  } catch (...) {
    error = std::current_exception();
  }
  return got;
}

void PutBlocks(OutputSink& out, const uint8_t* data, size_t n) {
  while (n > 0) {
    size_t k = std::min(n, kInflateOutputBlock);
    out.Put(data, k);
    data += k;
    n -= k;
  }
}

bool InflateFast(CompressedInput& in, OutputSink& out, uint64_t compressed_size,
                 uint64_t uncompressed_size, uint32_t expected_crc32) {
  libdeflate_decompressor* d = Decompressor();
  if (d == nullptr) return false;
  const size_t csize = static_cast<size_t>(compressed_size);
  const size_t usize = static_cast<size_t>(uncompressed_size);
  std::unique_ptr<uint8_t[]> cbuf(new (std::nothrow) uint8_t[csize + 1]);
  std::unique_ptr<uint8_t[]> obuf(new (std::nothrow) uint8_t[usize + 1]);
  if (!cbuf || !obuf) return false;

  std::exception_ptr read_error;
  size_t got = ReadAll(in, cbuf.get(), csize, read_error);
  if (!read_error) {
    size_t in_used = 0, out_len = 0;
    libdeflate_result r = libdeflate_deflate_decompress_ex(d, cbuf.get(), got, obuf.get(), usize,
                                                           &in_used, &out_len);
    // Only the entry's exact content is delivered from here; libdeflate's
    // own CRC routine is just the quick check of that.
    if (r == LIBDEFLATE_SUCCESS && out_len == usize &&
        libdeflate_crc32(0, obuf.get(), out_len) == expected_crc32) {
      PutBlocks(out, obuf.get(), out_len);
      return true;
    }
  }
  obuf.reset();
  // Not a clean success: the streaming engine over the same bytes decides
  // what the sink sees and what is thrown.
  ReplayInput replay(cbuf.get(), got, read_error);
  InflateStreaming(replay, out);
  return true;
}
#endif

}  // namespace

// zlib writes into a buffer of eight blocks (fewer calls, and zlib copies
// into its window once per call instead of once per block); the sink still
// gets the 32 KiB blocks a one-block buffer would give, at the same points:
//  - before input is read again: every completed block (a one-block engine
//    returns from inflate whenever its block fills and more output comes);
//  - at the stream end: every block and the partial rest;
//  - before an error is raised: every completed block but one that ends
//    exactly where the output stopped, since a one-block engine finds that
//    error in the very call that filled that block and never hands it over.
void InflateStreaming(CompressedInput& in, OutputSink& out) {
  constexpr size_t kBlocks = 8;
  constexpr size_t kOutSize = kBlocks * kInflateOutputBlock;
  std::unique_ptr<uint8_t[]> inbuf(new uint8_t[kInputBlock + 1]);
  std::unique_ptr<uint8_t[]> outbuf(new uint8_t[kOutSize]);
  z_stream zs{};
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) throw EZCompressionError();
  ZStreamGuard guard{&zs};

  size_t handed = 0;  // bytes of outbuf already given to the sink
  auto produced = [&] { return kOutSize - zs.avail_out; };
  auto hand_complete_blocks = [&] {
    while (produced() - handed >= kInflateOutputBlock) {
      out.Put(outbuf.get() + handed, kInflateOutputBlock);
      handed += kInflateOutputBlock;
    }
  };
  auto fail = [&] {
    while (produced() - handed > kInflateOutputBlock) {
      out.Put(outbuf.get() + handed, kInflateOutputBlock);
      handed += kInflateOutputBlock;
    }
    throw EZCompressionError();
  };

  zs.next_out = outbuf.get();
  zs.avail_out = static_cast<uInt>(kOutSize);
  for (;;) {
    if (zs.avail_in == 0) {
      hand_complete_blocks();
      zs.next_in = inbuf.get();
      zs.avail_in = static_cast<uInt>(in.Read(inbuf.get(), kInputBlock));
    }
    int r = inflate(&zs, Z_NO_FLUSH);
    if (r < 0) fail();
    if (r == Z_STREAM_END) {
      hand_complete_blocks();
      if (produced() > handed) out.Put(outbuf.get() + handed, produced() - handed);
      break;
    }
    if (zs.avail_out == 0) {
      hand_complete_blocks();  // the whole buffer: it holds whole blocks
      zs.next_out = outbuf.get();
      zs.avail_out = static_cast<uInt>(kOutSize);
      handed = 0;
    }
    // Z_NEED_DICT cannot come from raw data; any other positive code would
    // mean no progress, which zlib reports as Z_BUF_ERROR above.
    if (r != Z_OK) fail();
  }
  guard.live = false;
  if (inflateEnd(&zs) < 0) throw EZCompressionError();
}

bool InflateHasFastPath() {
#ifdef VSU_HAVE_LIBDEFLATE
  return true;
#else
  return false;
#endif
}

bool InflateTakesFastPath(uint64_t compressed_size, uint64_t uncompressed_size) {
#ifdef VSU_HAVE_LIBDEFLATE
  return compressed_size <= kInflateFastPathLimit && uncompressed_size <= kInflateFastPathLimit &&
         uncompressed_size <= MaxInflatedSize(compressed_size);
#else
  (void)compressed_size;
  (void)uncompressed_size;
  return false;
#endif
}

bool InflateWhole(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size,
                  uint32_t expected_crc32) {
#ifdef VSU_HAVE_LIBDEFLATE
  libdeflate_decompressor* d = Decompressor();
  if (d == nullptr) return false;
  size_t in_used = 0, out_len = 0;
  const libdeflate_result r =
      libdeflate_deflate_decompress_ex(d, in, in_size, out, out_size, &in_used, &out_len);
  return r == LIBDEFLATE_SUCCESS && out_len == out_size &&
         libdeflate_crc32(0, out, out_len) == expected_crc32;
#else
  (void)in, (void)in_size, (void)out, (void)out_size, (void)expected_crc32;
  return false;
#endif
}

void Inflate(CompressedInput& in, OutputSink& out, uint64_t compressed_size,
             uint64_t uncompressed_size, std::optional<uint32_t> expected_crc32) {
#ifdef VSU_HAVE_LIBDEFLATE
  if (expected_crc32 && InflateTakesFastPath(compressed_size, uncompressed_size) &&
      InflateFast(in, out, compressed_size, uncompressed_size, *expected_crc32)) {
    return;
  }
#else
  (void)expected_crc32;
#endif
  if (uncompressed_size >= kInflatePipelineMinSize && InflateHasPipeline()) {
    InflateStreamingPipelined(in, out);
  } else {
    InflateStreaming(in, out);
  }
}

}  // namespace vsu::zip
