// The console's message boxes and open-file dialog: answers by word, by
// first letter and by an empty line, re-asking on nonsense, and what the
// end of input means for each kind of box.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "frontend/console/console_host.h"
#include "platform/posix/posix_platform.h"

namespace vsu::frontend::console {
namespace {

using namespace vsu::platform;

// A console whose input is `input` (then end of input).
class ConsoleHostTest : public ::testing::Test {
 protected:
  void Feed(const std::string& input) {
    // Feed writes all of `input` into a pipe and closes the write end before the host reads, so
    // the host sees exactly these bytes and then end of input. It also creates host_, so every
    // test must call Feed before touching host_.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(fds[1]);
    // The read end is kept so that TearDown can close it.
    read_fd_ = fds[0];
    // Output goes to an anonymous temporary file so that Output() can reread everything the host
    // has written.
    out_ = std::tmpfile();
    host_ = std::make_unique<ConsoleHost>(platform_, read_fd_, out_);
  }
  void TearDown() override {
    // The guards cover a test that fails inside Feed before the pipe or the file exist.
    if (read_fd_ >= 0) ::close(read_fd_);
    if (out_ != nullptr) std::fclose(out_);
  }
  // Output flushes the file, rewinds it and reads it from the start, so each call returns the
  // whole transcript so far, not only the newest text.
  std::string Output() {
    std::fflush(out_);
    std::rewind(out_);
    std::string s;
    char buf[1024];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, out_)) > 0) s.append(buf, n);
    return s;
  }

  PosixPlatform platform_;
  int read_fd_ = -1;
  std::FILE* out_ = nullptr;
  std::unique_ptr<ConsoleHost> host_;
};

TEST_F(ConsoleHostTest, AnswersByWordLetterOrFirstButton) {
  // One line per box, in order: "Cancel" is a full word, "y" a lower-case letter, the empty line
  // takes the first button (Yes), "N" an upper-case letter and "r" the first letter of Retry.
  Feed("Cancel\ny\n\nN\nr\n");
  EXPECT_EQ(host_->ShowMessageBox("t", "c", kMbOkCancel), kIdCancel);
  EXPECT_EQ(host_->ShowMessageBox("t", "c", kMbYesNo | kMbIconQuestion), kIdYes);
  EXPECT_EQ(host_->ShowMessageBox("t", "c", kMbYesNoCancel), kIdYes);  // empty: first button
  EXPECT_EQ(host_->ShowMessageBox("t", "c", kMbYesNo), kIdNo);
  EXPECT_EQ(host_->ShowMessageBox("t", "c", kMbRetryCancel), kIdRetry);
}

TEST_F(ConsoleHostTest, NonsenseIsAskedAgain) {
  // "maybe" matches no button, so the box lists the allowed answers and prompts again; "no" then
  // closes it.
  Feed("maybe\nno\n");
  EXPECT_EQ(host_->ShowMessageBox("Replace?", "File Exists Alert", kMbYesNo), kIdNo);
  const std::string out = Output();
  // The caption comes first with the kind in brackets, then the text, and then the prompt with the
  // typed answer echoed after it.
  EXPECT_NE(out.find("[message] File Exists Alert\nReplace?\n(yes/no)> maybe\n"
                     "Answer one of: yes/no\n(yes/no)> no\n"),
            std::string::npos)
      << out;
}

TEST_F(ConsoleHostTest, EndOfInputClosesTheBoxWithCancelOrNo) {
  // With nothing fed, every box meets end of input at once: Cancel where it is offered, otherwise
  // No, otherwise the first button (Ok, Abort).
  Feed("");
  EXPECT_EQ(host_->ShowMessageBox("t", "c", kMbOkCancel), kIdCancel);
  EXPECT_EQ(host_->ShowMessageBox("t", "c", kMbYesNoCancel), kIdCancel);
  EXPECT_EQ(host_->ShowMessageBox("t", "c", kMbYesNo), kIdNo);
  EXPECT_EQ(host_->ShowMessageBox("t", "c", kMbOk | kMbIconError), kIdOk);
  EXPECT_EQ(host_->ShowMessageBox("t", "c", kMbAbortRetryIgnore), kIdAbort);
}

TEST_F(ConsoleHostTest, CarriageReturnsBecomeLines) {
  Feed("\n");
  // Each carriage return becomes a line break. The leading one gives a blank line, and the
  // trailing one ends the text with no extra line. An icon flag alone gives an OK box, and the
  // empty answer is echoed as a bare newline.
  host_->ShowMessageBox("\r第一行\r第二行\r", "升级成功", kMbIconInformation);
  EXPECT_EQ(Output(), "[information] 升级成功\n\n第一行\n第二行\n(ok)> \n");
}

TEST_F(ConsoleHostTest, OpenDialogTakesAPathTheDefaultOrCancels) {
  // An absolute path is taken as typed, an empty line takes the default name inside the start
  // folder, and a bare name is joined to the start folder; the fourth call finds end of input.
  Feed("/data/old/users.mdb\n\nold.mdb\n");
  OpenFileRequest request{"users.mdb", "*.mdb", "/start", ""};
  std::string chosen;
  ASSERT_TRUE(host_->OpenFileDialog(request, &chosen));
  EXPECT_EQ(chosen, "/data/old/users.mdb");
  ASSERT_TRUE(host_->OpenFileDialog(request, &chosen));
  EXPECT_EQ(chosen, "/start/users.mdb");
  ASSERT_TRUE(host_->OpenFileDialog(request, &chosen));
  EXPECT_EQ(chosen, "/start/old.mdb");
  EXPECT_FALSE(host_->OpenFileDialog(request, &chosen));  // end of input cancels
  // A cancelled dialog leaves `chosen` untouched, so it still holds the previous choice.
  EXPECT_EQ(chosen, "/start/old.mdb");
}

}  // namespace
}  // namespace vsu::frontend::console
