// The file seam: checked close, exclusive creation, a replacement written
// beside its target and moved over it, and the failures each reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/file_system.h"
#include "common/temp_dir.h"

namespace vsu::platform {
namespace {

using testing::TempDir;

TEST(FileSystem, ReplacementBesideTheTargetTakesItsPlaceAndLeavesNoTemporaryName) {
  TempDir dir;
  dir.Write("app.exe", "old program");
  std::string temp;
  std::unique_ptr<File> f = files::CreateFileBeside(dir / "app.exe", &temp);
  ASSERT_TRUE(f);
  EXPECT_EQ(std::filesystem::path(temp).parent_path(), std::filesystem::path(dir.path()));
  EXPECT_EQ(dir.Read("app.exe"), "old program");  // untouched while the new one is written
  ASSERT_EQ(f->Write("new program", 11), 11);
  ASSERT_TRUE(f->Flush());
  ASSERT_TRUE(f->Close());
  EXPECT_EQ(f->Write("x", 1), -1) << "a closed file takes no more data";
  EXPECT_FALSE(f->Close()) << "a second close is refused, not a double close of a descriptor";
  ASSERT_TRUE(files::RenameOver(temp, dir / "app.exe"));
  EXPECT_EQ(dir.Read("app.exe"), "new program");
  EXPECT_FALSE(files::FileExists(temp));
}

TEST(FileSystem, AtomicRenameOverReplacesTheTargetToo) {
  TempDir dir;
  dir.Write("a.dat", "old");
  dir.Write("a.dat.new", "new");
  ASSERT_TRUE(files::RenameOver(dir / "a.dat.new", dir / "a.dat", nullptr, files::MoveSync::kAtomic));
  EXPECT_EQ(dir.Read("a.dat"), "new");
  EXPECT_FALSE(files::FileExists(dir / "a.dat.new"));
}

TEST(FileSystem, MemoryViewsShowAndChangeTheFileWithinItsSize) {
  TempDir dir;
  dir.Write("m.bin", std::string(10000, 'a') + "0123456789");
  std::unique_ptr<File> f = files::OpenFile(dir / "m.bin", FileMode::kReadWrite);
  ASSERT_TRUE(f);
  std::unique_ptr<MappedView> r = f->Map(10000, 10, false);  // not at a page boundary
  ASSERT_TRUE(r);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->data()), 10), "0123456789");
  EXPECT_EQ(r->size(), 10);
  r.reset();
  EXPECT_FALSE(f->Map(10000, 11, false)) << "past the end of the file";
  EXPECT_FALSE(f->Map(-1, 1, false));
  std::unique_ptr<MappedView> w = f->Map(5000, 3, true);
  ASSERT_TRUE(w);
  std::copy_n("xyz", 3, w->data());
  w.reset();
  ASSERT_TRUE(f->Close());
  EXPECT_EQ(dir.Read("m.bin").substr(4999, 5), "axyza");
  std::unique_ptr<File> read_only = files::OpenFile(dir / "m.bin", FileMode::kRead);
  ASSERT_TRUE(read_only);
  EXPECT_FALSE(read_only->Map(0, 10, true)) << "a file opened for reading lends no writable view";
}

TEST(FileSystem, TwoReplacementsInFlightGetDistinctNames) {
  TempDir dir;
  std::string a, b;
  auto fa = files::CreateFileBeside(dir / "t.dat", &a);
  auto fb = files::CreateFileBeside(dir / "t.dat", &b);
  ASSERT_TRUE(fa && fb);
  EXPECT_NE(a, b);
}

TEST(FileSystem, CreateNewRefusesAnExistingNameAndKeepsItsContent) {
  TempDir dir;
  dir.Write("keep.ini", "[a]\r\nb=1\r\n");
  std::string error;
  EXPECT_FALSE(files::OpenFile(dir / "keep.ini", FileMode::kCreateNew, &error));
  EXPECT_NE(error.find("keep.ini"), std::string::npos) << error;
  EXPECT_EQ(dir.Read("keep.ini"), "[a]\r\nb=1\r\n");
}

TEST(FileSystem, FailedRenameOverLeavesTheTargetAndSaysWhy) {
  TempDir dir;
  dir.Write("target", "old");
  std::string error;
  EXPECT_FALSE(files::RenameOver(dir / "missing-source", dir / "target", &error));
  EXPECT_EQ(dir.Read("target"), "old");
  EXPECT_NE(error.find("target"), std::string::npos) << error;
}

TEST(FileSystem, LastWriteTimeReadsBackWhatSetFileTimeGave) {
  TempDir dir;
  dir.Write("dated.txt", "x");
  const DateTime when{2025, 4, 12, 13, 25, 20, 0};
  ASSERT_TRUE(files::SetFileTime(dir / "dated.txt", when));
  DateTime read;
  ASSERT_TRUE(files::LastWriteTime(dir / "dated.txt", &read));
  EXPECT_EQ(read, when);
  EXPECT_FALSE(files::LastWriteTime(dir / "missing.txt", &read));
}

TEST(FileSystem, BackslashPathsReachTheSameFile) {
  TempDir dir;
  dir.Write("a.txt", "x");
  std::string windows_style = dir.path() + "\\a.txt";
  EXPECT_TRUE(files::FileExists(windows_style));
  EXPECT_FALSE(files::DirectoryExists(windows_style));
  EXPECT_TRUE(files::DirectoryExists(dir.path() + "\\"));
  EXPECT_FALSE(files::OpenFile(dir.path(), FileMode::kRead)) << "a directory is never opened";
}

}  // namespace
}  // namespace vsu::platform
