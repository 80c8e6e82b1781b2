// TBufferedFileStream: buffering, positions, seeks, put-back and flushing.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/temp_dir.h"
#include "zip/buffered_stream.h"
#include "zip/zip_errors.h"
#include "zip_container_testutil.h"

namespace vsu::zip {
namespace {

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  return s;
}

TEST(BufferedStream, PositionAfterReadingIsTheBytesReadNotTheBufferLoad) {
  vsu::testing::TempDir dir;
  ztest::WriteAll(dir / "f", Pattern(20000));
  TBufferedFileStream s(dir / "f", OpenMode::kRead);
  char buf[10];
  ASSERT_EQ(s.Read(buf, 10), 10u);
  EXPECT_EQ(s.Position(), 10u);
  EXPECT_EQ(std::string(buf, 10), Pattern(20000).substr(0, 10));
}

TEST(BufferedStream, ReadsAcrossBufferLoadsAndStopsAtTheEnd) {
  vsu::testing::TempDir dir;
  std::string data = Pattern(20000);
  ztest::WriteAll(dir / "f", data);
  TBufferedFileStream s(dir / "f", OpenMode::kRead);
  std::string got(30000, '\0');
  EXPECT_EQ(s.Read(got.data(), 30000), 20000u);
  got.resize(20000);
  EXPECT_EQ(got, data);
  EXPECT_EQ(s.Position(), 20000u);
}

TEST(BufferedStream, SeekOriginsAndRelativeSeeksInsideTheBuffer) {
  vsu::testing::TempDir dir;
  std::string data = Pattern(20000);
  ztest::WriteAll(dir / "f", data);
  TBufferedFileStream s(dir / "f", OpenMode::kRead);
  char c;
  EXPECT_EQ(s.Seek(100, 0), 100);
  s.Read(&c, 1);
  EXPECT_EQ(c, data[100]);
  EXPECT_EQ(s.Seek(-50, 1), 51);
  s.Read(&c, 1);
  EXPECT_EQ(c, data[51]);
  EXPECT_EQ(s.Seek(-1, 2), 19999);
  s.Read(&c, 1);
  EXPECT_EQ(c, data[19999]);
  EXPECT_EQ(s.Size(), 20000u);
}

TEST(BufferedStream, SeekToThePresentPositionKeepsPendingWritesBuffered) {
  vsu::testing::TempDir dir;
  {
    TBufferedFileStream s(dir / "out", OpenMode::kCreate);
    s.Write("abc", 3);
    EXPECT_EQ(s.Seek(3, 0), 3);
    EXPECT_EQ(s.Seek(0, 1), 3);
    // Nothing reached the file yet.
    EXPECT_EQ(std::filesystem::file_size(dir / "out"), 0u);
  }
  EXPECT_EQ(ztest::ReadAll(dir / "out"), "abc");
}

TEST(BufferedStream, DestroyingAStreamWritesPendingBytes) {
  vsu::testing::TempDir dir;
  std::string data = Pattern(9000);
  {
    TBufferedFileStream s(dir / "out", OpenMode::kCreate);
    EXPECT_EQ(s.Write(data.data(), data.size()), data.size());
    EXPECT_EQ(s.Position(), 9000u);
    // One full buffer went out, the rest waits.
    EXPECT_EQ(std::filesystem::file_size(dir / "out"), 8192u);
  }
  EXPECT_EQ(ztest::ReadAll(dir / "out"), data);
}

TEST(BufferedStream, SeekElsewhereFlushesPendingWrites) {
  vsu::testing::TempDir dir;
  {
    TBufferedFileStream s(dir / "out", OpenMode::kCreate);
    s.Write("hello world", 11);
    s.Seek(0, 0);
    EXPECT_EQ(std::filesystem::file_size(dir / "out"), 11u);
    s.Write("J", 1);
  }
  EXPECT_EQ(ztest::ReadAll(dir / "out"), "Jello world");
}

TEST(BufferedStream, SetSizeSetsTheFileSize) {
  vsu::testing::TempDir dir;
  {
    TBufferedFileStream s(dir / "out", OpenMode::kCreate);
    s.SetSize(5000);
    s.Seek(0, 0);
    s.Write("x", 1);
  }
  EXPECT_EQ(std::filesystem::file_size(dir / "out"), 5000u);
}

TEST(BufferedStream, InvalidSeekOriginNamesTheOrigin) {
  vsu::testing::TempDir dir;
  ztest::WriteAll(dir / "f", "abc");
  TBufferedFileStream s(dir / "f", OpenMode::kRead);
  try {
    s.Seek(0, 3);
    FAIL();
  } catch (const EStreamError& e) {
    EXPECT_EQ(std::string(e.what()), "\x18Invalid seek origin (3)");
  }
}

TEST(BufferedStream, PutBackBeforeTheBufferStartOverflows) {
  vsu::testing::TempDir dir;
  ztest::WriteAll(dir / "f", "abcdef");
  TBufferedFileStream s(dir / "f", OpenMode::kRead);
  char c;
  s.Read(&c, 1);
  s.PutBack();
  s.Read(&c, 1);
  EXPECT_EQ(c, 'a');
  s.Seek(3, 0);  // empties the buffer
  EXPECT_THROW(s.PutBack(), EStreamError);
  try {
    s.PutBack();
  } catch (const EStreamError& e) {
    EXPECT_EQ(std::string(e.what()), "\x10Putback overflow");
  }
}

TEST(BufferedStream, MissingFileRaisesFileOpenError) {
  vsu::testing::TempDir dir;
  EXPECT_THROW(TBufferedFileStream(dir / "missing", OpenMode::kRead), EFOpenError);
  EXPECT_THROW(TBufferedFileStream(dir / "no/such/dir/f", OpenMode::kCreate), EFCreateError);
}

}  // namespace
}  // namespace vsu::zip
