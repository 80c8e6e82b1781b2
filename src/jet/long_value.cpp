// long_value.cpp — long values (memo/OLE): inline, one row, or a chain of rows.
#include "jet/long_value.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "base/byte_reader.h"
#include "jet/data_page.h"
#include "jet/jet_error.h"

namespace vsu::jet {

namespace {
constexpr uint32_t kLvalChainMaxPages = 1u << 20;  // > any 2 GiB file's pages
constexpr size_t kFieldHeaderSize = 12;
// The header's first word: length in the low 30 bits, storage kind on top.
constexpr uint32_t kLengthMask = 0x3FFFFFFF;
constexpr uint32_t kKindMask = 0xC0000000;
constexpr uint32_t kKindInline = 0x80000000;
constexpr uint32_t kKindSingleRow = 0x40000000;
constexpr uint32_t kKindChain = 0x00000000;
}  // namespace

void ReadLongValue(PageFile& file, std::string_view field, std::string& out) {
  if (field.size() < kFieldHeaderSize) file.Corrupt("a memo/OLE field is shorter than its 12-byte header");
  const auto* p = reinterpret_cast<const uint8_t*>(field.data());
  uint32_t word = Le32(p);
  const uint32_t length = word & kLengthMask;
  const uint32_t kind = word & kKindMask;
  RowId first = DecodeRowPointer(p + 4);

  if (kind == kKindInline) {
    if (length > field.size() - kFieldHeaderSize)
      file.Corrupt("an inline memo/OLE value claims " + std::to_string(length) + " bytes but the row holds " +
                   std::to_string(field.size() - kFieldHeaderSize));
    out.append(field.substr(kFieldHeaderSize, length));
    return;
  }
  // A value cannot be longer than the file holding it.
  if (uint64_t(length) > uint64_t(file.PageCount()) * kPageSize)
    file.Corrupt("a memo/OLE value claims " + std::to_string(length) + " bytes, more than the file holds");
  PageRef keep;
  if (kind == kKindSingleRow) {
    PageRowView v = ReadPageRow(file, first.page, first.row, keep);
    if (length > v.bytes.size())
      file.Corrupt(first.page, "long value row " + std::to_string(first.row) + " holds " +
                                   std::to_string(v.bytes.size()) + " bytes, " + std::to_string(length) +
                                   " expected");
    out.append(v.bytes.substr(0, length));
    return;
  }
  if (kind != kKindChain) file.Corrupt("a memo/OLE field has an unknown storage kind");
  // Chain of LVAL rows: next pointer (4) + chunk.
  size_t start = out.size();
  // Reserve only a bounded head start: the declared length is checked
  // against the file, not yet against the chain that has to back it.
  out.reserve(start + std::min<size_t>(length, size_t(1) << 20));
  RowId at = first;
  std::set<std::pair<uint32_t, uint8_t>> seen;
  while (out.size() - start < length) {
    if (at.is_null()) file.Corrupt("a memo/OLE chain ends after " + std::to_string(out.size() - start) + " of " +
                                   std::to_string(length) + " bytes");
    if (!seen.insert({at.page, at.row}).second || seen.size() > kLvalChainMaxPages)
      file.Corrupt(at.page, "a memo/OLE chain loops");
    PageRowView v = ReadPageRow(file, at.page, at.row, keep);
    if (v.bytes.size() < 4) file.Corrupt(at.page, "long value row " + std::to_string(at.row) + " is too short");
    RowId next = DecodeRowPointer(reinterpret_cast<const uint8_t*>(v.bytes.data()));
    std::string_view chunk = v.bytes.substr(4);
    size_t want = length - (out.size() - start);
    if (chunk.size() > want) chunk = chunk.substr(0, want);
    out.append(chunk);
    at = next;
  }
}

}  // namespace vsu::jet
