// What an entry leaves on the disk when the disk fails it: a full disk is an
// error naming the file, never a success with a cut file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "zip/zip_extractor.h"
#include "zip_container_testutil.h"

namespace vsu::zip {
namespace {

namespace fs = std::filesystem;
using ztest::BuildZip;

class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ztest::InstallCp936();
    fs::create_directories(Out());
  }
  std::string Out() const { return dir / "out"; }
  std::string Target() const { return Out() + "/f.txt"; }
  std::string Write(const std::string& bytes) {
    ztest::WriteAll(dir / "a.zip", bytes);
    return dir / "a.zip";
  }
  ztest::TempDir dir;
};

// Extract under a limit on file sizes (RLIMIT_FSIZE), in a child process
// so that the limit ends with it. Returns what Extract did:
// "count N", "ECantWriteUCF <file>" or "exception <text>".
std::string ExtractUnderFileSizeLimit(const std::string& archive, const std::string& out, rlim_t limit) {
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
  const std::string archive = Write(BuildZip({{.name = "f.txt", .data = std::string(20000, 'd')}}).bytes);
  // 20000 bytes: two whole buffers go straight to the file, the last 3616
  // bytes wait in the stream's buffer until the file is closed.
  for (rlim_t limit : {rlim_t{5000}, rlim_t{16384 + 1000}})
    EXPECT_EQ(ExtractUnderFileSizeLimit(archive, Out(), limit), "ECantWriteUCF " + Target()) << limit;
}

}  // namespace
}  // namespace vsu::zip
