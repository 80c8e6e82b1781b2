// write_crash_test.cpp — a write killed at any moment leaves the database
// either exactly as it was or exactly as the complete statement makes it.
//
// A child process runs one large INSERT (a row whose memo is a chain of
// several hundred LVAL pages, so the statement writes many pages and then
// flushes and renames) and is killed with SIGKILL after a delay; the delays
// step through the whole statement, from before the copy is made to after
// the rename, the commit included. After each kill the file must be
// byte-identical to the old one, or read as the old rows plus the new row
// with a clean integrity check (and, on every tenth point, the same rows
// through mdb-export). A killed writer may leave its working copy
// ("<name>.<n>.tmp") behind; nothing reads it, and the next successful
// write leaves no file of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "jet/database.h"
#include "jet/sql_parser.h"
#include "jet/write_statement.h"
#include "mdbexport_testutil.h"
#include "write_testutil.h"

namespace fs = std::filesystem;
using namespace vsu::jet;
using namespace vsu::jet::writetest;

namespace {

constexpr int kKillPoints = 120;

std::string BigMemo() {
  std::string s;
  // About 200 KB stored: a chain of some fifty LVAL pages (and small
  // enough for mdb-export, which cuts very long memos).
  for (int i = 0; i < 98000; ++i) s += (i % 7 == 0) ? "汉" : "z";
  return s;
}

void RunInsert(const std::string& path, const std::string& memo) {
  WriteOptions o;
  o.parameters = {{"m", Value::Text(ColumnType::kText, memo)}};
  ExecuteWriteStatement(path,
                        sql::ParseStatement("insert into DateTest (IDCol, LongTextCol) values (4242, :m)"), o);
}

// Forks a child that runs the insert; kills it after `delay` (never when
// negative). Returns true when the child finished on its own.
bool RunChild(const std::string& path, const std::string& memo, std::chrono::microseconds delay) {
  const pid_t pid = fork();
  if (pid == 0) {
    try {
      RunInsert(path, memo);
    } catch (...) {
      _exit(3);
    }
    _exit(0);
  }
  if (delay.count() >= 0) {
    std::this_thread::sleep_for(delay);
    kill(pid, SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) EXPECT_EQ(WEXITSTATUS(status), 0) << "the insert failed in the child";
  return WIFEXITED(status);
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(WriteCrash, AKilledInsertLeavesTheOldFileOrTheWholeNewOne) {
  FixtureCopy copy("jet/mdbtestdata__DateTestDatabase.mdb");
  const std::string memo = BigMemo();
  const auto old_bytes = FileBytes(copy.path());
  const auto old_rows = ReadRows(copy.path(), "DateTest");

  // The statement's duration (the longest of three runs in a child like
  // the others): the kill points are spread over it.
  std::chrono::microseconds full{0};
  for (int run = 0; run < 3; ++run) {
    WriteBytes(copy.path(), old_bytes);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunChild(copy.path(), memo, std::chrono::microseconds(-1)));
    full = std::max(full, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0));
  }
  const auto new_rows = ReadRows(copy.path(), "DateTest");
  ASSERT_EQ(new_rows.size(), old_rows.size() + 1);
  ExpectCheckClean(copy.path());

  int unchanged = 0, complete = 0, finished = 0;
  for (int i = 0; i < kKillPoints; ++i) {
    SCOPED_TRACE("kill point " + std::to_string(i));
    WriteBytes(copy.path(), old_bytes);
    const auto delay = full * (i + 1) / (kKillPoints - 10);  // the last points fall after the end
    if (RunChild(copy.path(), memo, delay)) ++finished;
    // Leftover working copies of killed writers: only "<name>.<n>.tmp".
    for (const std::string& name : ListDir(copy.dir())) {
      if (name == fs::path(copy.path()).filename().string()) continue;
      EXPECT_NE(name.find(".mdb."), std::string::npos) << name;
      EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
      fs::remove(fs::path(copy.dir()) / name);
    }
    if (FileBytes(copy.path()) == old_bytes) {
      ++unchanged;
      continue;
    }
    ++complete;
    const auto rows = ReadRows(copy.path(), "DateTest");
    ASSERT_EQ(rows.size(), new_rows.size());
    EXPECT_TRUE(rows == new_rows);
    ExpectCheckClean(copy.path());
    if (complete % 10 == 1) {
      auto db = Database::Open(copy.path());
      mdbexport::ExpectTableReadsLikeMdbExport(copy.path(), *db, "DateTest", true);
    }
  }
  std::printf("kill points: %d unchanged, %d complete (%d of them finished before the kill); statement %lld us\n",
              unchanged, complete, finished, static_cast<long long>(full.count()));
  EXPECT_GT(unchanged, 0);
  EXPECT_GT(complete, 0);

  // The next successful write leaves no file of its own beside the database.
  WriteBytes(copy.path(), old_bytes);
  const auto listing = ListDir(copy.dir());
  RunInsert(copy.path(), "small");
  EXPECT_EQ(ListDir(copy.dir()), listing);
}

}  // namespace
