// csv_output.cpp — see csv_output.h.
#include "csv_output.h"

#include "jet/value_format.h"

namespace vsu::jettool {

namespace {

constexpr size_t kBlock = size_t{1} << 20;

void AppendQuoted(const std::string& s, std::string& out) {
  out.push_back('"');
  size_t from = 0;
  for (;;) {
    size_t q = s.find('"', from);
    if (q == std::string::npos) break;
    out.append(s, from, q + 1 - from);
    out.push_back('"');
    from = q + 1;
  }
  out.append(s, from, std::string::npos);
  out.push_back('"');
}

}  // namespace

CsvOutput::CsvOutput(std::FILE* out) : out_(out) { buf_.reserve(kBlock + 4096); }

void CsvOutput::Header(const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) buf_.push_back(',');
    if (names[i].find_first_of(",\"\r\n") == std::string::npos) buf_ += names[i];
    else AppendQuoted(names[i], buf_);
  }
  buf_.push_back('\n');
}

bool CsvOutput::Row(const std::vector<vsu::jet::Value>& row) {
  for (size_t i = 0; i < row.size(); ++i) {
    if (i) buf_.push_back(',');
    const vsu::jet::Value& v = row[i];
    if (!v.is_null() && vsu::jet::IsTextType(v.type())) AppendQuoted(v.AsString(), buf_);
    else vsu::jet::AppendForExport(v, buf_);
  }
  buf_.push_back('\n');
  if (buf_.size() >= kBlock) WriteBuffer();
  return ok_;
}

bool CsvOutput::Finish() {
  WriteBuffer();
  if (std::fflush(out_) != 0) ok_ = false;
  return ok_;
}

bool CsvOutput::WriteBuffer() {
  if (ok_ && std::fwrite(buf_.data(), 1, buf_.size(), out_) != buf_.size()) ok_ = false;
  buf_.clear();
  return ok_;
}

}  // namespace vsu::jettool
