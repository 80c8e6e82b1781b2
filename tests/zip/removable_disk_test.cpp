// Archives spanning removable disks: the disk prompt through OnGetNextDisk
// or the message helper, the volume label check, and cancelling. The drive
// is a fake: a folder named "Z:" beside the test, which the platform below
// reports as a removable drive whose label names the inserted disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/temp_dir.h"
#include "platform/posix/posix_platform.h"
#include "zip/zip_extractor.h"
#include "zip_container_testutil.h"

namespace vsu::zip {
namespace {

namespace fs = std::filesystem;

class RemovableDrive : public platform::PosixPlatform {
 public:
  platform::DriveType DriveTypeOf(const std::string& root) override {
    ++drive_queries;
    return root == "Z:\\" ? platform::DriveType::kRemovable : platform::DriveType::kFixed;
  }
  std::string VolumeLabel(const std::string&) override { return label; }
  std::string label;
  int drive_queries = 0;
};

class RemovableDisks : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    fs::current_path(dir.path());
    fs::create_directories("Z:");
    // The three disks of an Info-ZIP set; on a real drive each would carry
    // the same name, here each disk has its own file.
    const char* parts[] = {"commons-compress__split_zip_created_by_zip.z01",
                           "commons-compress__split_zip_created_by_zip.z02",
                           "commons-compress__split_zip_created_by_zip.zip"};
    for (int i = 0; i < 3; ++i)
      fs::copy_file(ztest::Fixture(parts[i]), "Z:/disk" + std::to_string(i + 1) + ".zip");
    ztest::InstallCp936();  // before SetPlatform, which would bind the conversion to this fixture
    z.SetPlatform(&drive);
    z.DoProcessMessages = false;
  }
  void TearDown() override { fs::current_path(saved_); }

  int ExtractAll() {
    z.SetZipName("Z:/disk3.zip");
    z.SetDestDir(dir / "out");
    z.RecreateDirs = true;
    z.OverwriteMode = Always;
    z.DoAll = true;
    return z.Extract();
  }

  vsu::testing::TempDir dir;
  fs::path saved_;
  RemovableDrive drive;
  TZipExtractor z;
};

TEST_F(RemovableDisks, NextDiskHandlerChangesDisksAndLabelsAreChecked) {
  std::vector<int> asked;
  int wrong_label_once = 1;
  z.OnGetNextDisk = [&](TZipExtractor&, int n, std::string& fname) {
    asked.push_back(n);
    fname = "Z:/disk" + std::to_string(n) + ".zip";
    // The first time the user inserts a disk with the wrong label.
    if (wrong_label_once-- > 0) drive.label = "BACKUP999";
    else drive.label = "BACKUP00" + std::to_string(n);
  };
  EXPECT_EQ(ExtractAll(), 272);
  EXPECT_GT(drive.drive_queries, 0);
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[0], asked[1]);  // asked again after the wrong label
}

TEST_F(RemovableDisks, PromptThroughTheMessageHelperAndCancel) {
  int id = 0;
  std::string text;
  uint32_t flags = 0;
  z.OnHandleMessage = [&](TZipExtractor&, int i, const std::string& m1, const std::string&, uint32_t f, int& ret) {
    id = i;
    text = m1;
    flags = f;
    ret = 2;  // Cancel
  };
  try {
    ExtractAll();
    FAIL();
  } catch (const EUserCanceled& e) {
    EXPECT_STREQ(e.what(), "User canceled loading new disk.");
  }
  EXPECT_EQ(id, 184);
  EXPECT_EQ(text, "Please insert disk 1 of the multi-disk set.");
  EXPECT_EQ(flags & 0xF, 1u);
}

TEST_F(RemovableDisks, AHandlerThatNeverFindsTheDiskEndsInCancel) {
  z.OnGetNextDisk = [&](TZipExtractor&, int, std::string& fname) { fname = "Z:/missing.zip"; };
  EXPECT_THROW(ExtractAll(), EUserCanceled);
}

}  // namespace
}  // namespace vsu::zip
