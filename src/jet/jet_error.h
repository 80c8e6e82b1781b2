// jet_error.h — the exceptions of the Jet engine.
//
// Every failure of the engine is a JetError (a vsu::Exception) whose
// message names the database file and says what failed, e.g.
//   "data/users.mdb: page 17: row 3 runs past the end of the page".
// The subclasses tell the kinds apart for callers that react differently
// (a wrong password is not a damaged file). Nothing in the engine reports
// failure any other way; decoders of file content throw JetCorruptError and
// never crash, loop or read outside their buffers on bad input.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "base/exception.h"

namespace vsu::jet {

class JetError : public vsu::Exception {
 public:
  enum class Kind {
    kIo,           // the file cannot be opened or read
    kCorrupt,      // the file's content breaks the format (damaged, truncated)
    kUnsupported,  // not a Jet 4 file (Jet 3, ACE, something else)
    kPassword,     // the database password is missing or wrong
    kNotFound,     // a named table, column or object does not exist
    kUsage,        // the caller asked for something the engine cannot do
  };

  // `file` is the database path as given by the caller (may be empty for
  // in-memory images); `detail` is the reason. what() is "file: detail".
  JetError(Kind kind, std::string file, std::string detail);

  Kind kind() const { return kind_; }
  const std::string& file() const { return file_; }
  const std::string& detail() const { return detail_; }

 private:
  Kind kind_;
  std::string file_;
  std::string detail_;
};

class JetIoError : public JetError {
 public:
  JetIoError(std::string file, std::string detail)
      : JetError(Kind::kIo, std::move(file), std::move(detail)) {}
};

class JetCorruptError : public JetError {
 public:
  JetCorruptError(std::string file, std::string detail)
      : JetError(Kind::kCorrupt, std::move(file), std::move(detail)) {}
  // Convenience: detail becomes "page N: what".
  JetCorruptError(std::string file, uint32_t page, const std::string& what);
};

class JetUnsupportedError : public JetError {
 public:
  JetUnsupportedError(std::string file, std::string detail)
      : JetError(Kind::kUnsupported, std::move(file), std::move(detail)) {}
};

class JetPasswordError : public JetError {
 public:
  JetPasswordError(std::string file, std::string detail)
      : JetError(Kind::kPassword, std::move(file), std::move(detail)) {}
};

class JetNotFoundError : public JetError {
 public:
  JetNotFoundError(std::string file, std::string detail)
      : JetError(Kind::kNotFound, std::move(file), std::move(detail)) {}
};

class JetUsageError : public JetError {
 public:
  JetUsageError(std::string file, std::string detail)
      : JetError(Kind::kUsage, std::move(file), std::move(detail)) {}
};

}  // namespace vsu::jet
