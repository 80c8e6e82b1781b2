// The window's model: its initial state, the controls' rules, the error
// display's "." rule, the application directory, the settings-file object,
// the connection strings (with passwords that hold separators and quotes)
// and the password setting.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "../platform/file_size_limit.h"
#include "common/temp_dir.h"
#include "app/components.h"
#include "app/database_password.h"
#include "db/ado_connection.h"
#include "db/connection_string.h"
#include "form/vornex_up_data.h"
#include "platform/posix/posix_platform.h"
#include "fakes.h"

namespace vsu::app {
namespace {

using namespace vsu::form;

using testing::FakePlatform;
using testing::ScriptedHost;

// Each pair maps a message to the text the error box shows. A "." is appended only when the last
// byte sorts after '.', as with letters, digits, '/' and the non-ASCII bytes of Chinese text. An
// empty message and text ending in '.', '!', a blank, ')', '-' or '\r' are left as they are.
TEST(ErrorDisplay, DotIsAppendedOnlyAfterACharacterSortingAfterDot) {
  const std::vector<std::pair<std::string, std::string>> table = {
      {"", ""},
      {"abc", "abc."},
      {"abc.", "abc."},
      {"Disk full!", "Disk full!"},
      {"ends in blank ", "ends in blank "},
      {"(x)", "(x)"},
      {"a-", "a-"},
      {"path/", "path/."},  // '/' sorts after '.'
      {"42", "42."},
      {"无法打开数据库", "无法打开数据库."},
      {"错误！", "错误！."},  // a full-width mark is a Chinese character here
      {"line\r", "line\r"},
  };
  // Streaming the message into the expectation labels each failing row with its input.
  for (const auto& [message, shown] : table) {
    EXPECT_EQ(DisplayedErrorText(message), shown) << message;
  }
}

// The directory keeps its trailing separator, whether '\\' or '/'. Leading blanks, tabs and
// control characters are dropped, and a path with no separator, including the empty one, throws.
TEST(ApplicationDirectoryTest, KeepsTrailingSeparatorAndTrimsBlanksAndControls) {
  EXPECT_EQ(ApplicationDirectory("C:\\Program Files\\Vornex\\VornexSysUp.exe"),
            "C:\\Program Files\\Vornex\\");
  EXPECT_EQ(ApplicationDirectory("/opt/vornex/VornexSysUp"), "/opt/vornex/");
  EXPECT_EQ(ApplicationDirectory(" \t/opt/x/VornexSysUp"), "/opt/x/");
  // The literal is split after "\x01" so the following "C" is not read as another hex digit of the
  // escape.
  EXPECT_EQ(ApplicationDirectory("\x01" "C:\\V\\a.exe"), "C:\\V\\");
  EXPECT_THROW(ApplicationDirectory("VornexSysUp.exe"), std::exception);
  EXPECT_THROW(ApplicationDirectory(""), std::exception);
}

// Checks a form that is only constructed: no FormCreate or keyword has run. The tags 1 and 2 on
// B_jxc and B_elc are what the dispatch tests later see as the sender's Tag.
TEST(WindowModel, InitialStateBeforeAnyUpdateKind) {
  FakePlatform platform;
  ScriptedHost host;
  TF_VornexUpData form(platform, host, {"VornexSysUp.exe"});
  EXPECT_EQ(form.L_update.Caption(), "");
  EXPECT_EQ(form.P_num.Position(), 0);
  EXPECT_EQ(form.P_num.Max(), 100);
  EXPECT_EQ(form.P_Cnum.Position(), 0);
  EXPECT_EQ(form.P_Cnum.Max(), 100);
  EXPECT_EQ(form.Timer1.Interval(), 20u);
  EXPECT_TRUE(form.Timer1.Enabled());
  EXPECT_EQ(form.OpenDialog1.FileName, "users.mdb");
  EXPECT_EQ(form.OpenDialog1.Filter, "*.mdb");
  EXPECT_EQ(form.B_jxc.Tag(), 1);
  EXPECT_EQ(form.B_elc.Tag(), 2);
  EXPECT_TRUE(form.B_starup.Visible());
  EXPECT_TRUE(form.B_exit.Visible());
  // Every button in HiddenButtons starts invisible; only manual mode shows them.
  for (TButton* b : form.HiddenButtons()) EXPECT_FALSE(b->Visible()) << b->Name();
  EXPECT_EQ(form.B_starup.Caption(), "开始更新(&U)");
  EXPECT_EQ(form.B_exit.Caption(), "退出(&Q)");
  EXPECT_EQ(form.Label4.Caption(), "更新文件：");
  EXPECT_EQ(form.Main_Work.Bounds().width, 611);
  EXPECT_EQ(form.Main_Work.Bounds().height, 331);
  // The hidden buttons sit side by side left of B_starup.
  int right = 0;
  // right holds the previous button's right edge, starting at 0. Each button may start at most one
  // pixel left of it and must share B_starup's top. After the loop, the last right edge must not
  // pass B_starup's left.
  for (TButton* b : form.HiddenButtons()) {
    EXPECT_GE(b->Bounds().left, right - 1) << b->Name();
    right = b->Bounds().left + b->Bounds().width;
    EXPECT_EQ(b->Bounds().top, form.B_starup.Bounds().top);
  }
  EXPECT_LE(right, form.B_starup.Bounds().left);
}

// SetPosition clamps to the range 0 to Max. Lowering Max below the position pulls the position
// down: 9 is first held at 7, then becomes 3 when Max drops to 3. A negative Max is stored as 0.
TEST(WindowModel, ProgressBarsClampAndFollowTheirMaximum) {
  FakePlatform platform;
  ScriptedHost host;
  TF_VornexUpData form(platform, host, {"x"});
  form.P_num.SetPosition(150);
  EXPECT_EQ(form.P_num.Position(), 100);
  form.P_num.SetPosition(-5);
  EXPECT_EQ(form.P_num.Position(), 0);
  form.P_Cnum.SetMax(7);
  form.P_Cnum.SetPosition(9);
  EXPECT_EQ(form.P_Cnum.Position(), 7);
  form.P_Cnum.SetMax(3);
  EXPECT_EQ(form.P_Cnum.Position(), 3);
  form.P_Cnum.SetMax(-1);
  EXPECT_EQ(form.P_Cnum.Max(), 0);
}

// Any notices made while building the form are cleared first. Setting a caption equal to the
// current one sends no notice, and both the control's repaint and the form's repaint are counted.
TEST(WindowModel, ChangesAndRepaintsReachTheFrontEnd) {
  FakePlatform platform;
  ScriptedHost host;
  TF_VornexUpData form(platform, host, {"x"});
  host.changes.clear();
  form.L_update.SetCaption("ABB");
  form.L_update.SetCaption("ABB");  // unchanged: no notice
  form.L_update.Repaint();
  form.Repaint();
  EXPECT_EQ(host.changes, std::vector<std::string>{"L_update"});
  EXPECT_EQ(host.repaints, 2);
}

// Text ends every item with CRLF, including the last. IndexOf ignores case, so "abb_DATA" finds
// "ABB_data" at 1, and it returns -1 when the item is absent.
TEST(WindowModel, ListBoxesServeAsStringLists) {
  FakePlatform platform;
  ScriptedHost host;
  TF_VornexUpData form(platform, host, {"x"});
  form.ListBox1.Items.Add("PingpaiList");
  form.ListBox1.Items.Add("ABB_data");
  EXPECT_EQ(form.ListBox1.Items.Text(), "PingpaiList\r\nABB_data\r\n");
  EXPECT_EQ(form.ListBox1.Items.IndexOf("abb_DATA"), 1);
  EXPECT_EQ(form.ListBox1.Items.IndexOf("none"), -1);
  form.ListBox1.Items.Clear();
  EXPECT_EQ(form.ListBox1.Items.Count(), 0u);
}

// The first scripted answer, "", cancels: Execute returns false and FileName keeps its default.
// The second answer is taken whole as the new FileName.
TEST(WindowModel, OpenDialogTakesTheChosenFileOrKeepsItsNameOnCancel) {
  FakePlatform platform;
  ScriptedHost host;
  TF_VornexUpData form(platform, host, {"x"});
  host.dialog_answers = {"", "D:\\old\\users.mdb"};
  EXPECT_FALSE(form.OpenDialog1.Execute());
  EXPECT_EQ(form.OpenDialog1.FileName, "users.mdb");
  EXPECT_TRUE(form.OpenDialog1.Execute());
  EXPECT_EQ(form.OpenDialog1.FileName, "D:\\old\\users.mdb");
}

// With no file, a read returns "". Section and key are matched without regard to case. A refused
// write throws SettingsWriteError, whose text names the file.
TEST(SettingsFileTest, ReadsWithEmptyDefaultAndRaisesOnRefusedWrite) {
  FakePlatform platform;
  SettingsFile settings(platform, "C:\\V\\vornexSet.ini");
  EXPECT_EQ(settings.ReadString("VorNex_Load", "AssUpDateTime"), "");
  settings.WriteString("VorNex_Load", "AssUpDateTime", "2024-03-05");
  EXPECT_EQ(settings.ReadString("vornex_load", "assupdatetime"), "2024-03-05");
  platform.read_only.insert("C:\\V\\vornexSet.ini");
  try {
    settings.WriteString("VorNex_Load", "AssUpDateTime", "2024-03-06");
    FAIL() << "no error";
  } catch (const SettingsWriteError& e) {
    EXPECT_STREQ(e.what(), "Unable to write to C:\\V\\vornexSet.ini");
  }
}

// Runs on the real POSIX platform. The file is padded past 2048 bytes, so rewriting it must exceed
// a 1024-byte per-process size limit. Afterwards the file must hold exactly its old bytes and both
// keys must still read. The directory must hold a single entry, so no temporary or partial file is
// left behind.
TEST(SettingsFileTest, WriteFailingHalfwayOnDiskRaisesAndKeepsEveryOtherKey) {
  platform::PosixPlatform platform;
  testing::TempDir dir;
  std::string old = "[OpenItem]\r\nloadInt=73\r\n[Database]\r\nPassword=secret\r\n";
  while (old.size() < 2048) old += "; padding to pass the file-size limit\r\n";
  dir.Write("vornexSet.ini", old);
  SettingsFile settings(platform, dir / "vornexSet.ini");
  {
    // The limit lives only inside these braces, so it is lifted before the file is read back. The
    // test is skipped when the limit cannot be set.
    testing::FileSizeLimit limit(1024);  // the disk "fills" while the file is written
    if (!limit.active()) GTEST_SKIP() << "RLIMIT_FSIZE cannot be set";
    try {
      settings.WriteString("VorNex_Load", "AssUpDateTime", "2024-03-05");
      ADD_FAILURE() << "no error";
    } catch (const SettingsWriteError& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to write to " + (dir / "vornexSet.ini"));
    }
  }
  EXPECT_EQ(dir.Read("vornexSet.ini"), old);
  EXPECT_EQ(settings.ReadString("OpenItem", "loadInt"), "73");
  EXPECT_EQ(settings.ReadString("Database", "Password"), "secret");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// Compares whole strings, so any change in item order shows up. With "pw" the local string puts
// the password in double quotes, while the other two carry it unquoted in their shared tail.
TEST(ConnectionStrings, ItemsStandInTheirOrder) {
  EXPECT_EQ(ConnectionStringLocal("pw"),
            "Provider=Microsoft.Jet.OLEDB.4.0;User ID=admin;Data Source=localup.dat;"
            "Mode=ReadWrite;Persist Security Info=False;Jet OLEDB:Database Password=\"pw\"");
  const std::string tail =
      ";Jet OLEDB:System database=\"\";Jet OLEDB:Registry Path=\"\";"
      "Jet OLEDB:Database Password=pw;Jet OLEDB:Engine Type=5;"
      "Jet OLEDB:Database Locking Mode=1;Jet OLEDB:Global Partial Bulk Ops=2;"
      "Jet OLEDB:Global Bulk Transactions=1;Jet OLEDB:New Database Password=\"\";"
      "Jet OLEDB:Create System Database=False;Jet OLEDB:Encrypt Database=False;"
      "Jet OLEDB:Don't Copy Locale on Compact=False;"
      "Jet OLEDB:Compact Without Replica Repair=False;Jet OLEDB:SFP=False";
  EXPECT_EQ(ConnectionStringWeb("pw"),
            "Provider=Microsoft.Jet.OLEDB.4.0;User ID=admin;Data Source=webUp.dat;"
            "Mode=ReadWrite;Extended Properties=\"\";Persist Security Info=False" + tail);
  EXPECT_EQ(ConnectionStringPingpai("pw"),
            "Provider=Microsoft.Jet.OLEDB.4.0;User ID=admin;Data Source=data/proinfo.Dll;"
            "Mode=ReadWrite;Extended Properties=\"\"" + tail);
}

// A password setting that holds ";", quotes or edge blanks stays one item:
// it can never add items such as a second "Data Source", whose last one
// would win.
TEST(ConnectionStrings, PasswordWithSeparatorsOrQuotesStaysOneItem) {
  // The strings built with a plain password give the item count that each unusual password must
  // match.
  const std::string plain_items[] = {
      ConnectionStringLocal("pw"), ConnectionStringWeb("pw"), ConnectionStringPingpai("pw")};
  const char* sources[] = {"localup.dat", "webUp.dat", "data/proinfo.Dll"};
  // The passwords cover a bare separator followed by a second Data Source, a quote that tries to
  // close the value early, single and double quotes, edge blanks, a leading '=' and the empty
  // string.
  for (const std::string& password :
       {std::string(";Data Source=evil.mdb"), std::string("x\";Data Source=evil.mdb;\""),
        std::string("'quoted'"), std::string("\"quoted\""), std::string("it's \"odd\""),
        std::string(" blanks "), std::string("=starts with equals"), std::string("")}) {
    SCOPED_TRACE(password);
    const std::string built[] = {ConnectionStringLocal(password), ConnectionStringWeb(password),
                                 ConnectionStringPingpai(password)};
    // For every builder: parsing gives the same number of items, resolving against "/app" gives
    // that builder's own data source, and the password comes back exactly, quotes and blanks
    // included.
    for (int i = 0; i < 3; ++i) {
      const db::ConnectionString cs = db::ConnectionString::Parse(built[i]);
      EXPECT_EQ(cs.Items().size(), db::ConnectionString::Parse(plain_items[i]).Items().size());
      const db::JetConnectionSettings s = db::ResolveJetConnection(cs, "/app");
      EXPECT_EQ(s.data_source, std::filesystem::path("/app") / sources[i]);
      EXPECT_EQ(s.password, password);
    }
  }
  // A password holding a double quote is doubled inside the local string's
  // quotes.
  EXPECT_EQ(ConnectionStringLocal("a\"b").substr(ConnectionStringLocal("").size() - 2),
            "\"a\"\"b\"");
}

// Symlinks in a temporary directory place a fixture without a password at data/proinfo.Dll and a
// different fixture at evil.mdb. The working directory is switched because both data sources are
// relative. Tables listed directly from each file are the reference; EXPECT_NE shows the two files
// differ, so listing the expected tables proves the connection opened proinfo.Dll.
TEST(ConnectionStrings, RedirectingPasswordStillOpensTheBrandList) {
  // data/proinfo.Dll has no password (any opens it); evil.mdb is another
  // database that a password ";Data Source=evil.mdb" would have opened.
  const std::string fixtures = std::string(VSU_SHARED_DIR) + "/fixtures/jet/";
  testing::TempDir dir;
  std::filesystem::create_directory(dir / "data");
  std::filesystem::create_symlink(fixtures + "mdbreader__V2000_no-password.mdb",
                                  dir / "data/proinfo.Dll");
  std::filesystem::create_symlink(fixtures + "jackcess__testV2000.mdb", dir / "evil.mdb");
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  std::vector<std::string> expected, evil, tables;
  {
    db::TADOConnection brand_list("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=data/proinfo.Dll");
    brand_list.ListTableNames(expected);
    db::TADOConnection other("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=evil.mdb");
    other.ListTableNames(evil);
    db::TADOConnection conn(ConnectionStringPingpai(";Data Source=evil.mdb"));
    conn.Open();
    EXPECT_EQ(conn.Settings().data_source.filename(), "proinfo.Dll");
    EXPECT_EQ(conn.Settings().password, ";Data Source=evil.mdb");
    conn.ListTableNames(tables);
  }
  // The working directory is restored only after the inner scope has destroyed every connection.
  std::filesystem::current_path(saved);
  EXPECT_NE(expected, evil);
  EXPECT_EQ(tables, expected);
}

// With no settings file, a built-in password is returned. Once the settings file under the fake's
// default directory has a [Database] Password entry, that entry wins.
TEST(DatabasePasswordTest, FactoryValueUnlessTheSettingsFileNamesAnother) {
  FakePlatform platform;
  const std::string factory = DatabasePassword(platform);
  EXPECT_EQ(factory, "◆◇◇◆λ.カ楓翠雲◆◇◆◣◥.瑛.◤◢");
  platform.files["C:\\Vornex\\vornexSet.ini"] = "[Database]\r\nPassword=other\r\n";
  EXPECT_EQ(DatabasePassword(platform), "other");
}

}  // namespace
}  // namespace vsu::app
