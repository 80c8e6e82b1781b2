// What an entry leaves on the disk when it fails, and when the disk fails
// it: the file it would replace stays as it was, no temporary file is left
// beside it, a full disk is an error (never a success with a cut file), and
// no file is made larger than the archive's bytes can justify.
#include "common/temp_dir.h"
#include "zip/output_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "platform/file_system.h"
#include "zip/inflate.h"
#include "zip/zip_extractor.h"
#include "zip_container_testutil.h"

namespace vsu::zip {
namespace {

namespace fs = std::filesystem;
using ztest::BuildEntry;
using ztest::BuildZip;

constexpr const char* kOld = "the installed file, which must survive";

void PutLe(std::string& s, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Every file below `dir` with its size.
std::map<std::string, uintmax_t> FilesIn(const std::string& dir) {
  std::map<std::string, uintmax_t> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) out[fs::relative(it->path(), dir).string()] = it->file_size();
  return out;
}

class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ztest::InstallCp936();
    fs::create_directories(Out());
  }
  void TearDown() override { SetOutputFileWrapperForTest(nullptr); }
  std::string Out() const { return dir / "out"; }
  std::string Target() const { return Out() + "/f.txt"; }
  std::string Write(const std::string& bytes) {
    ztest::WriteAll(dir / "a.zip", bytes);
    return dir / "a.zip";
  }
  // Extracts every entry of `archive` into Out() as the updater does.
  void Configure(TZipExtractor& z, const std::string& archive) {
    z.DoProcessMessages = false;
    z.SetZipName(archive);
    z.SetDestDir(Out());
    z.RecreateDirs = true;
    z.OverwriteMode = Always;
    z.DoAll = true;
  }
  // The target is the old file and nothing else is in the folder.
  void ExpectOnlyTheOldFile(const std::string& what) {
    const std::string now = ztest::ReadAll(Target());
    EXPECT_TRUE(now == kOld) << what << ": the target now holds " << now.size() << " other bytes";
    std::map<std::string, uintmax_t> files = FilesIn(Out());
    EXPECT_EQ(files.size(), 1u) << what << ": left beside it: "
                                << (files.size() > 1 ? files.rbegin()->first : "");
  }

  vsu::testing::TempDir dir;
};

// ---- A failed entry leaves the file it would replace -----------------------------

TEST_F(OutputFiles, FailedEntryLeavesTheFileItWouldReplace) {
  const std::string data = std::string(60000, 'n') + "new content";
  struct Case {
    const char* what;
    std::function<std::string()> archive;
    const char* password;
    const char* exception;  // nullptr: Extract returns
  } cases[] = {
      {"CRC mismatch",
       [&] {
         return BuildZip({{.name = "f.txt",
                           .data = data,
                           .method = 8,
                           .crc_override = 1,
                           .use_crc_override = true}})
             .bytes;
       },
       "", nullptr},
      {"more data than declared",
       [&] { return BuildZip({{.name = "f.txt", .data = data, .usize_override = 100}}).bytes; }, "",
       nullptr},
      {"less data than declared",
       [&] {
         return BuildZip({{.name = "f.txt", .data = data, .method = 8, .usize_override = 70000}})
             .bytes;
       },
       "", nullptr},
      // The check byte is the CRC's high byte, which the header carries:
      // the password passes the header, the data then fail their CRC.
      {"data that fail after the password check",
       [&] {
         return BuildZip({{.name = "f.txt",
                           .data = data,
                           .crc_override = ztest::Crc32Of(data) ^ 0x00FF0000u,
                           .use_crc_override = true,
                           .password = "pw"}})
             .bytes;
       },
       "pw", nullptr},
      {"invalid deflate data",
       [&] {
         return BuildZip({{.name = "f.txt",
                           .data = std::string(40000, '\xFF'),
                           .method = 8,
                           .raw = true}})
             .bytes;
       },
       "", kMsgZlibError},
      {"archive ending inside the stored data",
       [&] {
         auto b = BuildZip({{.name = "f.txt", .data = data}});
         // The central header claims twice the bytes the data have.
         std::string bytes = b.bytes;
         const uint32_t claimed = static_cast<uint32_t>(data.size() * 2);
         for (int i = 0; i < 4; ++i)
           bytes[b.central_offset + 20 + i] = static_cast<char>(claimed >> (8 * i));
         for (int i = 0; i < 4; ++i)
           bytes[b.central_offset + 24 + i] = static_cast<char>(claimed >> (8 * i));
         return bytes;
       },
       "", kMsgPrematureEof},
      {"archive ending inside the deflated data",
       [&] {
         auto b = BuildZip({{.name = "f.txt",
                             .data = ztest::ReadAll(ztest::Fixture("SHA256SUMS")) + data,
                             .method = 8}});
         // The second half of the data is gone; the directory follows the
         // first half (its end record points at it again).
         const size_t start = 30 + 5, half = (b.central_offset - start) / 2;
         std::string bytes = b.bytes.substr(0, start + half) + b.bytes.substr(b.central_offset);
         const size_t central = start + half, end = bytes.size() - 22;
         for (int i = 0; i < 4; ++i) bytes[end + 16 + i] = static_cast<char>(central >> (8 * i));
         return bytes;
       },
       "", kMsgPrematureEof},
  };
  for (const Case& c : cases) {
    ztest::WriteAll(Target(), kOld);
    const std::string bytes = c.archive();
    TZipExtractor z;
    Configure(z, Write(bytes));
    z.Password = c.password;
    std::string error;
    int count = -1;
    try {
      count = z.Extract();
    } catch (const vsu::Exception& e) {
      error = e.what();
    }
    if (c.exception) {
      EXPECT_EQ(error, c.exception) << c.what;
    } else {
      EXPECT_EQ(error, "") << c.what;
      EXPECT_EQ(count, 0) << c.what;
    }
    ExpectOnlyTheOldFile(c.what);
  }
}

TEST_F(OutputFiles, PassedEntryReplacesTheFileWithItsDateAndAttributes) {
  ztest::WriteAll(Target(), kOld);
  const uint32_t dos =
      (44u << 25) | (3u << 21) | (9u << 16) | (8u << 11) | (7u << 5) | 3u;  // 2024-03-09 08:07:06
  TZipExtractor z;
  Configure(
      z,
      Write(BuildZip(
                {{.name = "f.txt", .data = "replacement", .dos = dos, .external = 0100444u << 16}})
                .bytes));
  bool seen_in_end_event = false;
  z.OnEndUnZip = [&](TZipExtractor&, int, const std::string& fname) {
    seen_in_end_event = ztest::ReadAll(fname) == "replacement";  // in place when the event comes
  };
  EXPECT_EQ(z.Extract(), 1);
  EXPECT_TRUE(seen_in_end_event);
  EXPECT_EQ(ztest::ReadAll(Target()), "replacement");
  EXPECT_EQ(FilesIn(Out()).size(), 1u);
  DateTime when;
  ASSERT_TRUE(platform::files::LastWriteTime(Target(), &when));
  EXPECT_EQ(when, (DateTime{2024, 3, 9, 8, 7, 6, 0}));
  EXPECT_EQ(fs::status(Target()).permissions() & fs::perms::all, static_cast<fs::perms>(0444));
}

// ---- A full disk is an error, named, and changes nothing -----------------------

// A file whose writes, sync or close fail as planted.
class FailingFile : public platform::File {
 public:
  FailingFile(std::unique_ptr<platform::File> inner, int64_t write_limit, bool fail_sync,
              bool fail_close)
      : inner_(std::move(inner)),
        left_(write_limit),
        fail_sync_(fail_sync),
        fail_close_(fail_close) {}
  int64_t Read(void* b, int64_t n) override { return inner_->Read(b, n); }
  int64_t Write(const void* b, int64_t n) override {
    const int64_t take = n < left_ ? n : left_;
    const int64_t put = take > 0 ? inner_->Write(b, take) : 0;
    left_ -= put;
    return put;
  }
  int64_t Seek(int64_t o, platform::SeekOrigin w) override { return inner_->Seek(o, w); }
  int64_t Size() override { return inner_->Size(); }
  bool SetSize(int64_t s) override { return inner_->SetSize(s); }
  bool Flush() override { return !fail_sync_ && inner_->Flush(); }
  bool SetLastWriteTime(const DateTime& t) override { return inner_->SetLastWriteTime(t); }
  bool Close() override { return inner_->Close() && !fail_close_; }

 private:
  std::unique_ptr<platform::File> inner_;
  int64_t left_;
  bool fail_sync_, fail_close_;
};

TEST_F(OutputFiles, RefusedWriteSyncOrCloseRaisesCantWriteAndKeepsTheOldFile) {
  // 20000 bytes: two whole buffers go straight to the file, the last 3616
  // bytes wait in the stream's buffer until the file is closed.
  const std::string data(20000, 'd');
  struct Case {
    const char* what;
    int64_t write_limit;
    bool fail_sync, fail_close, flush_on_close;
  } cases[] = {
      {"disk full in the middle", 5000, false, false, false},
      {"disk full at the last buffered block", 16384 + 1000, false, false, false},
      {"close reports lost data", INT64_MAX, false, true, false},
      {"sync to disk fails", INT64_MAX, true, false, true},
  };
  for (const Case& c : cases) {
    ztest::WriteAll(Target(), kOld);
    SetOutputFileWrapperForTest(
        [&](std::unique_ptr<platform::File> f) -> std::unique_ptr<platform::File> {
          return std::make_unique<FailingFile>(std::move(f), c.write_limit, c.fail_sync,
                                               c.fail_close);
        });
    TZipExtractor z;
    Configure(
        z,
        Write(
            BuildZip({{.name = "f.txt", .data = data}, {.name = "g.txt", .data = "later"}}).bytes));
    z.FlushFilesOnClose = c.flush_on_close;
    int ended = 0;
    z.OnEndUnZip = [&](TZipExtractor&, int, const std::string&) { ++ended; };
    try {
      z.Extract();
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const ECantWriteUCF& e) {
      EXPECT_STREQ(e.what(), "Cant write uncompressed file") << c.what;
      EXPECT_EQ(e.file(), platform::files::NativePath(Target())) << c.what;
    }
    EXPECT_EQ(ended, 0) << c.what;
    ExpectOnlyTheOldFile(c.what);
  }
}

// The same with a real limit on file sizes (RLIMIT_FSIZE), in a child
// process so that the limit ends with it. Returns what Extract did:
// "count N", "ECantWriteUCF <file>" or "exception <text>".
std::string ExtractUnderFileSizeLimit(const std::string& archive, const std::string& out,
                                      rlim_t limit) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    struct rlimit rl;
    ::getrlimit(RLIMIT_FSIZE, &rl);
    rl.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &rl);
    std::string result;
    try {
      TZipExtractor z;
      z.DoProcessMessages = false;
      z.SetZipName(archive);
      z.SetDestDir(out);
      z.RecreateDirs = true;
      z.OverwriteMode = Always;
      z.DoAll = true;
      result = "count " + std::to_string(z.Extract());
    } catch (const ECantWriteUCF& e) {
      result = "ECantWriteUCF " + e.file();
    } catch (const std::exception& e) {
      result = std::string("exception ") + e.what();
    }
    [[maybe_unused]] ssize_t w = ::write(fds[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string result;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return result;
}

TEST_F(OutputFiles, FileSizeLimitMidFileAndAtTheLastBlockIsAnErrorNotACutFile) {
  const std::string archive =
      Write(BuildZip({{.name = "f.txt", .data = std::string(20000, 'd')}}).bytes);
  for (rlim_t limit : {rlim_t{5000}, rlim_t{16384 + 1000}}) {
    ztest::WriteAll(Target(), kOld);
    EXPECT_EQ(ExtractUnderFileSizeLimit(archive, Out(), limit), "ECantWriteUCF " + Target())
        << limit;
    ExpectOnlyTheOldFile("limit " + std::to_string(limit));
  }
}

// ---- A lying size reserves nothing --------------------------------------------------

TEST_F(OutputFiles, DeclaredSizesBeyondTheArchiveReserveNoDisk) {
  // Deflated zeros: a few hundred bytes of data that inflate to 200000
  // bytes, in entries that claim 4 GB (32-bit fields) and 8 TB (Zip64).
  const std::string zeros(200000, '\0');
  auto small = BuildZip({{.name = "f.txt", .data = zeros, .method = 8}});
  std::string claim4g = small.bytes;
  for (size_t at : {size_t{18}, size_t{22}, small.central_offset + 20, small.central_offset + 24})
    for (int i = 0; i < 4; ++i) claim4g[at + i] = static_cast<char>(0xFE);
  ASSERT_LT(claim4g.size(), 1000u);

  // The Zip64 form: sizes in the extra field of both headers.
  const std::string data = small.bytes.substr(35, small.central_offset - 35);
  const uint64_t tb8 = uint64_t{8} << 40;
  std::string extra;
  PutLe(extra, 1, 2);
  PutLe(extra, 16, 2);
  PutLe(extra, tb8, 8);
  PutLe(extra, tb8, 8);
  std::string z64 = small.bytes.substr(0, 30);
  for (int i = 18; i < 26; ++i) z64[i] = '\xFF';
  z64[28] = static_cast<char>(extra.size());
  z64 += "f.txt" + extra + data;
  const size_t central = z64.size();
  std::string cd = small.bytes.substr(small.central_offset, 46);
  for (int i = 20; i < 28; ++i) cd[i] = '\xFF';
  cd[30] = static_cast<char>(extra.size());
  z64 += cd + "f.txt" + extra;
  std::string end;
  PutLe(end, 0x06054B50, 4);
  PutLe(end, 0, 4);
  PutLe(end, 1, 2);
  PutLe(end, 1, 2);
  PutLe(end, z64.size() - central, 4);
  PutLe(end, central, 4);
  PutLe(end, 0, 2);
  z64 += end;

  for (const auto& [what, bytes] :
       {std::pair<std::string, std::string>{"4 GB", claim4g}, {"8 TB", z64}}) {
    TZipExtractor z;
    Configure(z, Write(bytes));
    z.ReadDirectory();
    ASSERT_EQ(z.EntryCount(), 1) << what;
    ASSERT_GT(z.Entry(0).UncompressedSize64(), uint64_t{1} << 31) << what;
    uintmax_t largest = 0;
    z.OnFilePercentDone = [&](TZipExtractor&, int) {
      for (const auto& [name, size] : FilesIn(Out())) largest = std::max(largest, size);
    };
    int bad = 0;
    z.OnBadCRC = [&](TZipExtractor&, uint32_t, uint32_t, int) { ++bad; };
    EXPECT_EQ(z.Extract(), 0) << what;
    EXPECT_EQ(bad, 1) << what;
    EXPECT_GT(largest, 0u) << what;
    EXPECT_LE(largest, zeros.size()) << what << ": a file grew beyond what the data give";
    EXPECT_TRUE(FilesIn(Out()).empty()) << what;
  }
}

// ---- A large entry through memory views --------------------------------------------

// A file that lends memory views (counting them) or refuses them.
class ViewCountingFile : public platform::File {
 public:
  ViewCountingFile(std::unique_ptr<platform::File> inner, bool lend, int* views)
      : inner_(std::move(inner)), lend_(lend), views_(views) {}
  int64_t Read(void* b, int64_t n) override { return inner_->Read(b, n); }
  int64_t Write(const void* b, int64_t n) override { return inner_->Write(b, n); }
  int64_t Seek(int64_t o, platform::SeekOrigin w) override { return inner_->Seek(o, w); }
  int64_t Size() override { return inner_->Size(); }
  bool SetSize(int64_t s) override { return inner_->SetSize(s); }
  bool Flush() override { return inner_->Flush(); }
  bool SetLastWriteTime(const DateTime& t) override { return inner_->SetLastWriteTime(t); }
  bool Close() override { return inner_->Close(); }
  std::unique_ptr<platform::MappedView> Map(int64_t offset, int64_t size, bool writable) override {
    if (!lend_) return nullptr;
    ++*views_;
    return inner_->Map(offset, size, writable);
  }

 private:
  std::unique_ptr<platform::File> inner_;
  bool lend_;
  int* views_;
};

TEST_F(OutputFiles, LargeDeflatedEntryThroughMemoryViewsEndsAsStreamingDoes) {
  if (!InflateHasFastPath()) GTEST_SKIP() << "no libdeflate in this build";
  // Larger than the fast path's own buffers; each 4 KiB block carries its
  // number, so that a block in the wrong place shows.
  std::string data(kInflateFastPathLimit + 3 * 32768 + 123, '\0');
  for (size_t at = 0, block = 0; at + 8 <= data.size(); at += 4096, ++block)
    for (int i = 0; i < 8; ++i) data[at + i] = static_cast<char>(block >> (8 * i));
  const std::string good = BuildZip({{.name = "big.dat", .data = data, .method = 8}}).bytes;
  const std::string bad_crc = BuildZip({{.name = "big.dat",
                                         .data = data,
                                         .method = 8,
                                         .crc_override = ztest::Crc32Of(data) ^ 1,
                                         .use_crc_override = true}})
                                  .bytes;
  for (const auto& [what, bytes] :
       {std::pair<std::string, std::string>{"good", good}, {"bad CRC", bad_crc}}) {
    std::vector<std::string> logs;
    for (bool lend : {true, false}) {
      int views = 0;
      SetOutputFileWrapperForTest(
          [&](std::unique_ptr<platform::File> f) -> std::unique_ptr<platform::File> {
            return std::make_unique<ViewCountingFile>(std::move(f), lend, &views);
          });
      TZipExtractor z;
      Configure(z, Write(bytes));
      std::string log;
      z.OnFilePercentDone = [&](TZipExtractor&, int p) { log += "f" + std::to_string(p); };
      z.OnTotalPercentDone = [&](TZipExtractor&, int p) { log += "t" + std::to_string(p); };
      z.OnEndUnZip = [&](TZipExtractor&, int i, const std::string&) {
        log += " end" + std::to_string(i);
      };
      z.OnBadCRC = [&](TZipExtractor&, uint32_t calc, uint32_t stored, int) {
        log += " crc" + std::to_string(calc) + "/" + std::to_string(stored);
      };
      log += " count" + std::to_string(z.Extract());
      logs.push_back(log);
      EXPECT_EQ(views, lend ? 1 : 0) << what;
      if (what == "good") {
        EXPECT_TRUE(ztest::ReadAll(Out() + "/big.dat") == data)
            << what << (lend ? ", views" : ", streamed");
      } else {
        EXPECT_TRUE(FilesIn(Out()).empty()) << what;
      }
      fs::remove_all(Out());
      fs::create_directories(Out());
    }
    EXPECT_EQ(logs[0].size(), logs[1].size()) << what;
    EXPECT_TRUE(logs[0] == logs[1]) << what << ": the views gave other events than streaming";
  }
}

}  // namespace
}  // namespace vsu::zip
