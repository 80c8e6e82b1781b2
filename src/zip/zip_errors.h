// Exception classes of the ZIP extraction component and their message texts.
//
// Owns:
//  - the general stream and list errors the component raises (EStreamError,
//    EFOpenError, EFCreateError, EListError);
//  - EZipException and its subclasses, EZLibError and EZCompressionError;
//  - the exact message texts, as constants, so callers and tests compare
//    against one spelling.
//
// Invariants: every exception of the component derives from vsu::Exception;
// every archive-level failure derives from EZipException; the inflate glue's
// failures derive from EZLibError, which is not an EZipException.
#pragma once

#include <string>

#include "base/exception.h"


namespace vsu::zip {

// ---- Message texts --------------------------------------------------------

inline constexpr const char* kMsgNotValidZip = "Not a valid zip file!";
inline constexpr const char* kMsgIncompleteZip = "Incomplete Zip File";
inline constexpr const char* kMsgUserCanceledZipName = "User canceled setting zip file name.";
inline constexpr const char* kMsgUserCanceledDisk = "User canceled loading new disk.";
inline constexpr const char* kMsgUserCanceledDestDir = "User canceled Set Desination Directory";
inline constexpr const char* kMsgPrematureEof = "Premature end of file reached";
inline constexpr const char* kMsgBiggerThanUncompressed = "File is larger than uncompressed size!";
inline constexpr const char* kMsgCantWriteUcf = "Cant write uncompressed file";
inline constexpr const char* kMsgZlibError = "error";
inline constexpr const char* kMsgUnknownMethod = "Unknown Compression Method";
inline constexpr const char* kMsgUnknownMethodCaption = "Zip Error";
inline constexpr const char* kMsgInflateOutOfMemory = "*** inflate out of memory ***";
inline constexpr const char* kMsgInflateOutOfMemoryCaption = "Error";
inline constexpr const char* kMsgReplaceFilePrefix = "Replace existing file ";  // + name + "?"
inline constexpr const char* kMsgReplaceFileCaption = "File Exists Alert";
inline constexpr const char* kMsgInsertDiskPrefix = "Please insert disk ";  // + n + ...
inline constexpr const char* kMsgInsertDiskSuffix = " of the multi-disk set.";
inline constexpr const char* kMsgOpenZipTitle = "Open a Zip File";
inline constexpr const char* kMsgOpenZipFilter =
    "Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|Jar Files (*.JAR)|*.jar|All Files (*.*)|*.*";

// Stream texts: the stored strings carry a leading control character.
inline constexpr const char* kMsgSeekError = "\nSeek error";
inline constexpr const char* kMsgInvalidSeekOriginFmt = "\x18Invalid seek origin (%d)";
inline constexpr const char* kMsgPutbackOverflow = "\x10Putback overflow";

// List texts.
inline constexpr const char* kMsgDuplicateObject = "Duplicate Object index";
inline constexpr const char* kMsgCannotPut = "Cannot <Put> an Object in a sorted list!";
inline constexpr const char* kMsgIndexOutOfRangeFmt = "Index %d is out of range";

// Message identifiers given to ZipMessage / OnHandleMessage (string numbers).
inline constexpr int kMsgIdInsertDisk = 184;
inline constexpr int kMsgIdInflateOutOfMemory = 193;
inline constexpr int kMsgIdReplaceFile = 196;
inline constexpr int kMsgIdUnknownMethod = 197;

// Formats one of the "%d" texts above.
std::string FormatMessageInt(const char* fmt, long long value);

// ---- General stream and list errors ---------------------------------------

class EStreamError : public vsu::Exception {
 public:
  using vsu::Exception::Exception;
};
// A file could not be opened for reading.
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
// A file could not be created for writing.
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EListError : public vsu::Exception {
 public:
  using vsu::Exception::Exception;
};

// ---- Component exceptions ---------------------------------------------------

class EZipException : public vsu::Exception {
 public:
  using vsu::Exception::Exception;
};
class EBadZipFile : public EZipException {
 public:
  EBadZipFile() : EZipException(kMsgNotValidZip) {}
  using EZipException::EZipException;
};
class EIncompleteZip : public EZipException {
 public:
  EIncompleteZip() : EZipException(kMsgIncompleteZip) {}
  using EZipException::EZipException;
};
class ENotAZipFile : public EZipException {
 public:
  ENotAZipFile() : EZipException(kMsgNotValidZip) {}
  using EZipException::EZipException;
};
class EFatalUnzipError : public EZipException {
 public:
  EFatalUnzipError() : EZipException(kMsgPrematureEof) {}
  using EZipException::EZipException;
};
class EUserCanceled : public EZipException {
 public:
  using EZipException::EZipException;
};
class EBiggerThanUncompressed : public EZipException {
 public:
  EBiggerThanUncompressed() : EZipException(kMsgBiggerThanUncompressed) {}
  using EZipException::EZipException;
};
// An output file took fewer bytes than it was given, or could not be
// closed with its data stored (a full disk, a file-size limit).
class ECantWriteUCF : public EZipException {
 public:
  ECantWriteUCF() : EZipException(kMsgCantWriteUcf) {}
  using EZipException::EZipException;
  // The component's message, naming the output file in file().
  static ECantWriteUCF ForFile(const std::string& file) {
    ECantWriteUCF e;
    e.file_ = file;
    return e;
  }
  // The output file that could not be written; empty when not known.
  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

// Failures of the inflate glue (zlib / libdeflate) and of the other entry
// decoders on corrupt data.
class EZLibError : public vsu::Exception {
 public:
  using vsu::Exception::Exception;
};
class EZCompressionError : public EZLibError {
 public:
  EZCompressionError() : EZLibError(kMsgZlibError) {}
  using EZLibError::EZLibError;
};

}  // namespace vsu::zip
