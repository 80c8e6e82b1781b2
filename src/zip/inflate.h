// Method 8, Deflate: raw inflate of an entry's data.
//
// Engines with one observable behaviour, that of zlib driven with one
// 32768-byte output buffer handed to the sink whenever it is full and at the
// stream end (window bits -15, no flush until the stream ends, input
// refilled 32768 bytes at a time; a negative zlib return, including "no
// progress possible" when the data end before the stream does, throws
// EZCompressionError "error"):
//  - zlib streaming, through an eight-block buffer that hands over exactly
//    the blocks the one-block loop would, at the same points (fewer zlib
//    calls and window copies);
//  - libdeflate (only where VSU_HAVE_LIBDEFLATE is defined), for entries
//    whose declared sizes fit comfortably in memory and whose CRC-32 the
//    caller gives: the compressed bytes are read whole and decompressed in
//    one call into a buffer of the declared uncompressed size; the result
//    goes to the sink in the same 32768-byte blocks. It is delivered only
//    when it is exactly the entry's content (declared size and CRC-32 both
//    match); anything else (bad data, more or less output than declared, a
//    wrong CRC, data ending early, a read failure) replays the same bytes
//    through the zlib streaming engine, so that the sink sees the same bytes
//    and the same exception as with streaming alone. The check matters:
//    libdeflate accepts a few streams zlib rejects (for example the unused
//    length symbols 286 and 287 of the fixed code);
//  - the same zlib streaming engine on a worker thread (inflate_pipeline.cpp)
//    for large entries that the fast path does not take, so that inflating
//    overlaps the output step; the sink and the reader are still called
//    only from the calling thread, with the same calls and outcome.
//
// Memory: streaming uses zlib's state, a 32 KiB input and a 256 KiB output
// buffer (and a ring of sixteen 32 KiB blocks when pipelined); the fast path
// at most kInflateFastPathLimit for each of its two buffers; InflateWhole
// nothing beyond the caller's buffers.
#pragma once

#include <cstdint>
#include <optional>

#include "zip/decoder.h"

namespace vsu::zip {

// Largest declared uncompressed (and compressed) size taken by the fast path.
inline constexpr uint64_t kInflateFastPathLimit = uint64_t{64} << 20;
// Size of the blocks handed to the sink.
inline constexpr size_t kInflateOutputBlock = 32768;

// Inflates an entry: `compressed_size` is what `in` will give at most,
// `uncompressed_size` the declared size (the sink enforces it),
// `expected_crc32` the entry's stored CRC-32. Without the CRC the streaming
// engine is used.
void Inflate(CompressedInput& in, OutputSink& out, uint64_t compressed_size,
             uint64_t uncompressed_size, std::optional<uint32_t> expected_crc32 = std::nullopt);

// The zlib streaming engine alone.
void InflateStreaming(CompressedInput& in, OutputSink& out);

// The zlib streaming engine on a worker thread (the plain engine where the
// toolchain has no threads). Inflate uses it for large streamed entries
// when InflateHasPipeline(): threads exist and the machine has at least
// three cores.
void InflateStreamingPipelined(CompressedInput& in, OutputSink& out);
bool InflateHasPipeline();

// Streaming entries at least this large (declared) are inflated pipelined.
inline constexpr uint64_t kInflatePipelineMinSize = uint64_t{4} << 20;

// Whether the libdeflate engine is compiled in, and whether Inflate would
// take it for these sizes.
bool InflateHasFastPath();
bool InflateTakesFastPath(uint64_t compressed_size, uint64_t uncompressed_size);

// The largest output a deflate stream of `compressed` bytes can produce
// (258 bytes per 2-bit match code at most: 1032:1, plus slack).
inline uint64_t MaxInflatedSize(uint64_t compressed) { return compressed * 1032u + 1024u; }

// libdeflate over whole buffers the caller provides (memory views of the
// archive and of the output file, for entries too large for the fast
// path's own buffers): true when `in` inflates to exactly `out_size` bytes
// whose CRC-32 is `expected_crc32`; they are then in `out`. False for
// anything else (the bytes in `out` then mean nothing; the caller decodes
// the entry again through Inflate, which decides what the sink sees and
// what is thrown), and always where libdeflate is not compiled in. Never
// throws.
bool InflateWhole(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size,
                  uint32_t expected_crc32);

}  // namespace vsu::zip
