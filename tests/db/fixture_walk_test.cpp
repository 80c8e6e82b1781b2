// Every table of every Jet 4 fixture, through the layer as the updater uses
// it: list the tables, open each with a table cursor, read every field of
// every row as text, and count the rows two ways.
#include <gtest/gtest.h>

#include <filesystem>

#include "db/ado_connection.h"
#include "db/ado_dataset.h"
#include "db/db_error.h"
#include "db_testutil.h"

namespace vsu::db {
namespace {

TEST(FixtureWalkTest, EveryTableOfEveryJet4FixtureReads) {
  int files = 0, tables = 0;
  for (const auto& entry : std::filesystem::directory_iterator(test::FixtureDir())) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".mdb" || name.find("jet3") != std::string::npos) continue;
    SCOPED_TRACE(name);
    ++files;
    const std::string password =
        name.find("with-password") != std::string::npos ? "password" : "";
    TADOConnection conn(test::JetString(entry.path().string(),
                                        "Jet OLEDB:Database Password='" + password + "'"));
    std::vector<std::string> names;
    ASSERT_NO_THROW(conn.ListTableNames(names));
    for (const std::string& table : names) {
      SCOPED_TRACE(table);
      TADOTable t;
      t.SetConnection(&conn);
      t.TableName = table;
      try {
        t.OpenQuery();
      } catch (const EDatabaseError& e) {
        // Views beyond one plain table are refused with a clear reason.
        EXPECT_NE(std::string(e.what()).find("not supported yet"), std::string::npos) << e.what();
        continue;
      }
      ++tables;
      int64_t rows = 0;
      for (; !t.AtEnd(); t.MoveNext()) {
        for (int i = 0; i < t.FieldCount(); ++i) {
          EXPECT_NO_THROW(t.FieldTextAt(i)) << t.FieldName(i);
        }
        ++rows;
      }
      EXPECT_EQ(t.RecordCount(), rows);
      t.Close();
    }
  }
  EXPECT_GE(files, 15);
  EXPECT_GE(tables, 25);
}

}  // namespace
}  // namespace vsu::db
