// TZipExtractor: the ZIP extraction component.
//
// Owns the archive stream, the entry list of the loaded central directory
// (main list in local-header order plus an optional sorted view), the end
// record, the multi-part state, and the selection and extraction of entries.
//
// Use, for one archive: set ZipName; ReadDirectory; EntryCount / EntryName;
// fill FilesList, set DoAll, DestDir, RecreateDirs, RetainAttributes; Extract.
//
// Invariants:
//  - the main list owns every record; the sorted view (when separate) shares
//    them and never outlives the main list;
//  - the archive stream exists only during an operation unless KeepZipOpen;
//  - archive-level failures are exceptions of zip_errors.h; per-entry
//    problems are events (OnSkippingFile, OnBadCRC, OnBadPassword) and never
//    stop the other entries;
//  - nothing is written outside DestDir for any stored name: an entry whose
//    output path would leave it is skipped with srUnsafePath;
//  - every length read from an archive is checked before use; no buffer is
//    sized by a declared entry size beyond what the decoders justify.
//
// Platform services (message boxes, dialogs, message pumping, drive type
// and volume label) come from optional platform interfaces; without them the
// component behaves as a non-interactive program: message boxes answer their
// default button and nothing is pumped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zip/buffered_stream.h"
#include "zip/sorted_zip.h"
#include "zip/zip_errors.h"
#include "zip/zip_records.h"

namespace vsu::platform {
class Platform;
class UserInterface;
}  // namespace vsu::platform

namespace vsu::zip {

enum TUZOverwriteMode { Prompt = 0, Always = 1, Never = 2, ifNewer = 3, ifOlder = 4 };
enum TIncompleteZipMode { izAssumeMulti = 0, izAssumeBad = 1, izAssumeNotAZip = 2 };
enum TBlockMode { bmStandard = 0, bmClassic = 1 };
enum TSplitPartType { spFirst = 0, spMiddle = 1, spLast = 2 };
// Why an entry was not extracted. srUnsafePath: the stored path would have
// put the file outside the destination directory.
enum TSkipReason { srBadPassword = 0, srNoOverwrite = 1, srCreateError = 2, srUnsafePath = 3 };

class TZipExtractor;

// Events (each optional).
using TStartUnZipInfoEvent = std::function<void(TZipExtractor&, int num_files, int64_t total_bytes, bool& stop_now)>;
using TPercentDoneEvent = std::function<void(TZipExtractor&, int percent)>;
using TStartUnZipEvent = std::function<void(TZipExtractor&, int file_index, std::string& fname, bool& skip)>;
using TEndUnZipEvent = std::function<void(TZipExtractor&, int file_index, const std::string& fname)>;
using TPromptForOverwriteEvent = std::function<void(TZipExtractor&, bool& overwrite_it, int file_index, std::string& fname)>;
using TSkippingFileEvent = std::function<void(TZipExtractor&, TSkipReason reason, const std::string& fname, int file_index, bool& retry)>;
using TBadPasswordEvent = std::function<void(TZipExtractor&, int file_index, std::string& new_password)>;
using TBadCRCEvent = std::function<void(TZipExtractor&, uint32_t calc_crc, uint32_t stored_crc, int file_index)>;
using TInCompleteZipEvent = std::function<void(TZipExtractor&, TIncompleteZipMode& mode)>;
using TGetNextDiskEvent = std::function<void(TZipExtractor&, int next_disk, std::string& fname)>;
using TUnZipCompleteEvent = std::function<void(TZipExtractor&, int file_count)>;
using TGetNextBufferEvent = std::function<void(TZipExtractor&, uint8_t* buffer, const std::string& fname, int amount_used, int buffer_num, bool& quit)>;
using TDecryptEvent = std::function<void(TZipExtractor&, uint8_t* buffer, size_t length, const std::string& password)>;
using TFileNameForSplitPartEvent = std::function<void(TZipExtractor&, std::string& fname, int part_num, TSplitPartType split_type)>;
using THandleMessageEvent = std::function<void(TZipExtractor&, int message_id, const std::string& msg1, const std::string& msg2, uint32_t flags, int& ret)>;

class TZipExtractor {
 public:
  TZipExtractor();
  ~TZipExtractor();
  TZipExtractor(const TZipExtractor&) = delete;
  TZipExtractor& operator=(const TZipExtractor&) = delete;

  // ---- Platform services (optional, not owned) ----
  // Also installs the platform's code page 936 conversion for stored names
  // and passwords when none is installed yet (the platform outlives every
  // extractor: it lives as long as the process).
  void SetPlatform(platform::Platform* p);
  void SetUserInterface(platform::UserInterface* ui) { ui_ = ui; }

  // ---- Published properties ----
  int ThisVersion() const { return 310; }
  void SetThisVersion(int) {}
  int ThisBuild() const { return 1; }
  void SetThisBuild(int) {}

  const std::string& ZipName() const { return zip_name_; }
  void SetZipName(const std::string& name);
  const std::string& DestDir() const { return dest_dir_; }
  void SetDestDir(const std::string& dir);
  const std::string& RootDir() const { return root_dir_; }
  void SetRootDir(const std::string& dir);
  std::vector<std::string> RelativePathList;
  TZipSortMode SortMode() const { return sort_mode_; }
  void SetSortMode(TZipSortMode mode);
  bool RecreateDirs = false;
  TUZOverwriteMode OverwriteMode = Prompt;
  const std::vector<std::string>& FilesList() const { return files_list_; }
  std::vector<std::string>& FilesListRef() { return files_list_; }
  void SetFilesList(const std::vector<std::string>& list) { files_list_ = list; }
  bool DoAll = false;
  TIncompleteZipMode IncompleteZipMode = izAssumeMulti;
  bool KeepZipOpen = false;
  bool DoProcessMessages = true;
  bool RetainAttributes = true;
  bool ReplaceReadOnly = false;
  bool FlushFilesOnClose = false;
  TBlockMode BlockMode = bmStandard;
  TOEMConvert OEMConvert = oemAlways;
  // Public, unpublished.
  std::string Password;
  bool CheckDiskLabels = true;  // the volume label check of removable-disk sets

  // ---- Published events ----
  TStartUnZipInfoEvent OnStartUnZipInfo;
  TPercentDoneEvent OnFilePercentDone;
  TPercentDoneEvent OnTotalPercentDone;
  TStartUnZipEvent OnStartUnZip;
  TEndUnZipEvent OnEndUnZip;
  TPromptForOverwriteEvent OnPromptForOverwrite;
  TSkippingFileEvent OnSkippingFile;
  TBadPasswordEvent OnBadPassword;
  TBadCRCEvent OnBadCRC;
  TInCompleteZipEvent OnInCompleteZip;
  TGetNextDiskEvent OnGetNextDisk;
  TUnZipCompleteEvent OnUnZipComplete;
  TGetNextBufferEvent OnGetNextBuffer;  // extraction to memory: never raised here
  TDecryptEvent OnDecrypt;
  TFileNameForSplitPartEvent OnFileNameForSplitPart;
  THandleMessageEvent OnHandleMessage;
  // Called between steps of long loops when DoProcessMessages is set; when
  // empty, the user interface's ProcessMessages is used (if any).
  std::function<void()> MessagePump;

  // ---- Operations ----
  void ReadDirectory();
  void ClearDirectory();
  int EntryCount() const;
  // Name part of the entry at `index` of the sorted view; EListError
  // "Index %d is out of range" for a bad index.
  std::string EntryName(int index) const;
  // The record at `index` of the sorted view (same range rule).
  const TZipHeaderInfo& Entry(int index) const;
  int Extract();
  // The end record of the loaded archive.
  const TEndCentral& EndCentral() const { return end_central_; }
  bool Recovered() const { return recovery_; }
  // The archive comment (loaded on demand).
  std::string ArchiveComment();

  // Shows a message through OnHandleMessage or the user interface.
  int ZipMessage(int message_id, const std::string& text, uint32_t flags, const std::string& caption);
  // File name of part n (1-based) of a numbered multi-file archive.
  std::string PartFileName(int n);
  // Output directory of an entry (ends with the path separator "\").
  std::string EntryDestDir(const TZipHeaderInfo& entry) const;

 private:
  friend class EntryJob;
  friend class EntryReader;
  friend class EntrySink;

  void PumpMessages();
  void OpenArchive();
  void CloseArchive();
  void CloseArchiveAlways();

  // Loading (zip_directory.cpp): LoadCentralDirectory runs the steps below.
  void LoadCentralDirectory();
  // The end record of the archive, else of its ".zfc" side file (opened
  // into `side`). False when neither has one.
  bool FindEndRecord(std::unique_ptr<TBufferedFileStream>& side);
  // Chooses the multi-part mode and positions the stream holding the
  // central directory at its first header; returns that stream.
  TBufferStream* PositionAtCentral(TBufferStream* side);
  // No end record: raises by IncompleteZipMode, or recovers from the local
  // headers and returns the archive stream.
  TBufferStream* HandleMissingEnd();
  void ReadCentralHeaders(TBufferStream*& s, std::unique_ptr<TBufferedFileStream>& side);
  // One central header, with one more try without the previous record's
  // extra field; null when it cannot be read.
  std::unique_ptr<TZipHeaderInfo> ReadOneCentralHeader(TBufferStream*& s, bool from_side, TZipHeaderInfo* prev,
                                                       uint16_t prev_extra);
  // Recovery: copies a central header's data onto the record rebuilt from
  // the same local header (when there is one).
  void MergeRecoveredRecord(const TZipHeaderInfo& central, TBufferStream& s);
  // Skips (or, in a multi-part archive, reads) the extra field and comment
  // after a central header.
  void SkipCentralTail(TBufferStream& s, TZipHeaderInfo& added);
  void LoadSpannedComment(TBufferStream* side);
  bool RecoverFromLocalHeaders();
  bool FindDataDescriptor(TBufferStream& s, TZipHeaderInfo& r, uint64_t data_start);
  void DiscardLists();
  void RebuildSortedView();
  void OpenPart(int n);
  TBufferStream* NextPartForHeader();
  // Reads n bytes of archive data, following a multi-part set into its next
  // parts when a part ends. Returns the bytes read.
  size_t ReadArchive(uint8_t* buf, size_t n);
  // How much of `wanted` bytes, from position `pos` of the open part on,
  // the archive holds: the rest of this part and, for numbered part files,
  // the parts after it. A removable-disk set counts only the disk at hand
  // (*exact false).
  uint64_t ArchiveBytesFrom(uint64_t pos, uint64_t wanted, bool* exact);
  std::string AskForDisk(int n);

  // Extraction.
  void ExtractLoop(int& count);
  // Returns true when the entry asks to be retried.
  bool ExtractEntry(int index, int& count);
  void Skip(TSkipReason reason, const std::string& fname, int index, uint64_t size);
  // Gives an extracted file or directory the working record's attributes.
  void SetAttributes(const std::string& path, bool is_directory);

  platform::Platform* platform_ = nullptr;
  platform::UserInterface* ui_ = nullptr;

  std::string zip_name_;
  std::string dest_dir_;
  std::string root_dir_;
  std::vector<std::string> files_list_;
  TZipSortMode sort_mode_ = ByNone;

  std::unique_ptr<TSortedZip> main_list_;
  std::unique_ptr<TSortedZip> view_;  // null when the view is the main list
  TEndCentral end_central_;
  std::unique_ptr<TBufferedFileStream> archive_;
  int64_t archive_stamp_ = 0;
  bool has_stamp_ = false;
  int current_part_ = 0;       // 0-based part that is open
  int current_part_no_ = 1;    // 1-based
  int multi_mode_ = 0;         // 0 none, 1 removable-disk span, 2 numbered part files
  std::string part_base_;  // ZipName up to the first dot of its file name
  std::string set_base_;   // ZipName without its last extension
  bool recovery_ = false;
  bool busy_ = false;    // an operation is running (kept for the events' sake)
  bool cancel_ = false;  // cancel request; cleared at the start of each operation
  TZipHeaderInfo work_;

  // Per-Extract state.
  struct ExtractState;
  ExtractState* xs_ = nullptr;
};

}  // namespace vsu::zip
