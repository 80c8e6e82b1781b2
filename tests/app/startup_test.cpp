// Start-up, keyword check, manual mode, timer and dispatch, closeOK, B_exit,
// the 9101 path and the brand-list connection at creation, driven through
// the core with a scripted front end.
#include <gtest/gtest.h>

#include <memory>

#include "app/application.h"
#include "base/date_format.h"
#include "form/messages.h"
#include "db/ado_connection.h"
#include "db/ado_dataset.h"
#include "fakes.h"
#include "zip/zip_extractor.h"

namespace vsu::app {
namespace {

using namespace vsu::form;

using testing::FakePlatform;
using testing::ScriptedHost;

// Matches the directory of FakePlatform's default exe_path, so the application directory, the
// settings path and the restart directory all equal it.
constexpr char kDir[] = "C:\\Vornex\\";
const std::string kIni = std::string(kDir) + "vornexSet.ini";
// These are the exact box texts. Each one ends in '\r', so the error display adds no '.'.
const std::string k9102 = "系统出现严重错误，错误代码9102，请与澜拓服务中心联系！\r";
const std::string k9101 = "系统出现严重错误，错误代码9101，请与澜拓服务中心联系！\r";
const std::string kOk = "\r恭喜您，数据库升级成功!\r升级程序将关闭，并重启澜拓资讯软件。\r";

// SetUp creates the brand-list file at its relative path, because creating the window needs it;
// the last test removes it to show the failure.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { platform.files["data/proinfo.Dll"] = "brand list"; }
  // FormCreate sets the process's date format; every test starts and ends
  // with the one it found.
  void TearDown() override { SetProcessDateFormat(saved_dates_); }

  // Replaces the whole settings file with a single [OpenItem] loadInt entry.
  void SetLoadInt(const std::string& value) {
    platform.files[kIni] = "[OpenItem]\r\nloadInt=" + value + "\r\n";
  }

  // Creates the window and runs FormCreate; then FormShow when it started.
  // With `record`, the hidden buttons only count their clicks.
  bool Start(std::vector<std::string> args, bool record = false) {
    // args[0] is the executable path, as a process would receive it, so Arg(1) is the first real
    // argument. The recording handlers are installed after Start but before Show and any tick, so
    // each dispatch lands in runs as "name:tag".
    args.insert(args.begin(), std::string(kDir) + "VornexSysUp.exe");
    app = std::make_unique<Application>(platform, host, args);
    const bool started = app->Start();
    if (record) {
      for (TButton* b : app->Form().HiddenButtons()) {
        // Records the button's name and the Tag of the sender passed in.
        b->OnClick = [this, b](TComponent& sender) {
          runs.push_back(b->Name() + ":" + std::to_string(sender.Tag()));
        };
      }
    }
    if (started) app->Show();
    return started;
  }

  TF_VornexUpData& form() { return app->Form(); }

  FakePlatform platform;
  ScriptedHost host;
  std::unique_ptr<Application> app;
  std::vector<std::string> runs;
  // Captured when the fixture is built, before SetUp and any Start, so TearDown restores the
  // format the process had before the test.
  const DateFormat saved_dates_ = ProcessDateFormat();
};

// FormCreate sleeps once for 100 ms. It records the directory with a trailing separator and the
// arguments counted from 1, and switches dates to year-month-day with '-'.
TEST_F(StartupTest, FormCreateSleepsSetsDateFormatAndRecordsDirectoryAndArguments) {
  ASSERT_TRUE(Start({"V4Sof", "two", "three", "four", "five"}));
  EXPECT_EQ(platform.sleeps, std::vector<uint32_t>{100});
  EXPECT_EQ(form().AppDir(), kDir);
  EXPECT_EQ(form().Arg(1), "V4Sof");
  EXPECT_EQ(form().Arg(4), "four");
  EXPECT_EQ(DateToStr({2024, 3, 5, 0, 0, 0, 0}), "2024-03-05");
  ASSERT_NE(form().Settings(), nullptr);
  EXPECT_EQ(form().Settings()->FileName(), kIni);
  // The settings file is neither read into existence nor created.
  EXPECT_EQ(platform.files.count(kIni), 0u);
}

// The same open dataset formats its date field with the process format at the moment of reading:
// day first before Start, year first after it. StrToDate accepts an unpadded month and day with
// '-' and rejects text separated by '/'.
TEST_F(StartupTest, DateFieldTextFollowsTheFormatFormCreateSets) {
  // Before start-up the process has some other format, as a machine's own
  // settings would give it.
  DateFormat before;
  before.date_separator = '/';
  before.short_date_format = "dd/mm/yyyy";
  before.long_time_format = "h:mm";
  SetProcessDateFormat(before);
  db::TADOTable table;
  table.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                            std::string(VSU_SHARED_DIR) + "/fixtures/jet/jackcess__testV2000.mdb");
  table.TableName = "Table1";
  table.OpenQuery();
  ASSERT_FALSE(table.AtEnd());
  EXPECT_EQ(table.FieldText("G"), "21/09/1974");

  ASSERT_TRUE(Start({"V4Sof"}));
  EXPECT_EQ(table.FieldText("G"), "1974-09-21");
  EXPECT_EQ(DateToStr({2024, 3, 5, 0, 0, 0, 0}), "2024-03-05");
  EXPECT_EQ(StrToDate("2024-3-5"), (DateTime{2024, 3, 5, 0, 0, 0, 0}));
  EXPECT_FALSE(StrToDate("05/03/2024"));
  // Start-up sets only the separator and the short date; the time keeps
  // its format.
  EXPECT_EQ(DateTimeToStr({2024, 3, 5, 7, 8, 9, 0}), "2024-03-05 7:08");
}

// Each argument list lacks an exact keyword: none, wrong case, extra suffix, empty or unknown.
// Each gives one 9102 box with flags 16 and closes the window once; a later tick dispatches
// nothing, nothing is started and the exit code stays 0. host is reset each round because its
// counts accumulate.
TEST_F(StartupTest, MissingOrUnknownKeywordShows9102AndCloses) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"v4soft"}, {"V4SoftX"}, {""}, {"V5Data"}}) {
    host = ScriptedHost();
    platform.started.clear();
    ASSERT_TRUE(Start(args, true));
    ASSERT_EQ(host.boxes.size(), 1u) << (args.empty() ? "(none)" : args[0]);
    EXPECT_EQ(host.boxes[0].text, k9102);
    EXPECT_EQ(host.boxes[0].caption, "升级错误");
    EXPECT_EQ(host.boxes[0].flags, 16u);
    EXPECT_TRUE(form().Closed());
    EXPECT_EQ(host.closed, 1);
    form().PerformTimer();
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(platform.started.empty());
    EXPECT_EQ(app->ExitCode(), 0);
  }
}

// The tick runs while the 9102 box is still open. It finds no keyword, so it dispatches nothing
// and only sets the interval to 0; the window closes after the box.
TEST_F(StartupTest, TickDuring9102BoxFindsNoKeywordAndOnlyStopsTheTimer) {
  host.during_box = [this] { form().PerformTimer(); };
  ASSERT_TRUE(Start({"v4data"}, true));
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(form().Timer1.Interval(), 0u);
  EXPECT_TRUE(form().Closed());
}

// These pieces of keywords, or text holding a comma, are not keywords but do not raise 9102
// either. No box is shown, nothing is dispatched, the window stays open and the timer is inactive.
TEST_F(StartupTest, SubstringOfTheListThatIsNoKeywordLeavesTheWindowIdle) {
  for (const char* arg : {"V4Sof", "V4", "Data", ",", "Soft,V4Data"}) {
    host = ScriptedHost();
    runs.clear();
    ASSERT_TRUE(Start({arg}, true));
    EXPECT_TRUE(host.boxes.empty()) << arg;
    form().PerformTimer();
    EXPECT_TRUE(runs.empty()) << arg;
    EXPECT_FALSE(form().Closed()) << arg;
    EXPECT_FALSE(form().Timer1.Active());
  }
}

// Each keyword clicks exactly one button on the first tick, with the Tag shown, and sets the
// interval to 0, so a second tick does nothing. Start replaces app for each row.
TEST_F(StartupTest, EachKeywordDispatchesExactlyItsButtonOnTheFirstTick) {
  const std::vector<std::pair<std::string, std::string>> table = {
      {"V4Soft", "B_soft:0"}, {"V4Data", "B_data:0"}, {"V4Jxc", "B_jxc:1"},
      {"V4Elc", "B_elc:2"},   {"V6Ass", "B_ass:0"}};
  for (const auto& [keyword, expected] : table) {
    runs.clear();
    ASSERT_TRUE(Start({keyword}, true));
    EXPECT_TRUE(form().Timer1.Active());
    form().PerformTimer();
    EXPECT_EQ(runs, std::vector<std::string>{expected}) << keyword;
    EXPECT_EQ(form().Timer1.Interval(), 0u);
    form().PerformTimer();  // stopped for good
    EXPECT_EQ(runs.size(), 1u) << keyword;
  }
}

// A click on B_starup dispatches the same button and stops the timer, so the tick that follows
// adds nothing.
TEST_F(StartupTest, ClickBeforeTheFirstTickDispatchesOnce) {
  ASSERT_TRUE(Start({"V4Data"}, true));
  form().PerformClick(form().B_starup);
  EXPECT_EQ(runs, std::vector<std::string>{"B_data:0"});
  EXPECT_FALSE(form().Timer1.Active());
  form().PerformTimer();
  EXPECT_EQ(runs.size(), 1u);
}

// loadInt=73 shows every hidden button but leaves the list boxes hidden. Without a keyword there
// is no 9102 box and the tick dispatches nothing, yet each button still runs when clicked.
TEST_F(StartupTest, ManualModeWithoutKeywordShowsButtonsAndStartsNothing) {
  SetLoadInt("73");
  ASSERT_TRUE(Start({}, true));
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_TRUE(form().ManualMode());
  for (TButton* b : form().HiddenButtons()) EXPECT_TRUE(b->Visible()) << b->Name();
  EXPECT_FALSE(form().ListBox_Table.Visible());
  EXPECT_FALSE(form().ListBox_field.Visible());
  EXPECT_FALSE(form().ListBox1.Visible());
  form().PerformTimer();
  EXPECT_TRUE(runs.empty());
  EXPECT_FALSE(form().Closed());
  // The user can run any kind directly.
  form().PerformClick(form().B_elc);
  EXPECT_EQ(runs, std::vector<std::string>{"B_elc:2"});
}

// Change notices arrive in the order the buttons become visible. rfind with start 0 keeps only
// names beginning with "B_".
TEST_F(StartupTest, ManualModeButtonsAppearInTheirOrder) {
  SetLoadInt("73");
  ASSERT_TRUE(Start({}));
  std::vector<std::string> shown;
  for (const std::string& name : host.changes) {
    if (name.rfind("B_", 0) == 0) shown.push_back(name);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"B_soft", "B_data", "B_jxc", "B_elc", "B_ass"}));
}

// Manual mode does not stop a keyword from dispatching on the first tick.
TEST_F(StartupTest, ManualModeWithKeywordStillStartsByItself) {
  SetLoadInt("73");
  ASSERT_TRUE(Start({"V6Ass"}, true));
  EXPECT_TRUE(form().B_soft.Visible());
  form().PerformTimer();
  EXPECT_EQ(runs, std::vector<std::string>{"B_ass:0"});
}

// Only the whole text "73" counts: longer or shorter text, a leading zero, an empty value or a
// trailing letter does not. The keyword check then runs and gives the single 9102 box.
TEST_F(StartupTest, OnlyExactly73TurnsOnManualMode) {
  for (const char* value : {"730", "7", "073", "", "73x"}) {
    host = ScriptedHost();
    SetLoadInt(value);
    ASSERT_TRUE(Start({}));
    EXPECT_FALSE(form().ManualMode()) << value;
    EXPECT_EQ(host.boxes.size(), 1u) << value;  // the keyword check ran: 9102
  }
}

// The section and key are matched regardless of case.
TEST_F(StartupTest, SettingsSectionAndKeyAreFoundWithoutRegardToCase) {
  platform.files[kIni] = "[openitem]\r\nLOADINT=73\r\n";
  ASSERT_TRUE(Start({}));
  EXPECT_TRUE(form().ManualMode());
}

// With nothing to install, the run ends in closeOK: a success box with flags 64, then one start of
// the main program owned by the window. The file name keeps its trailing blank. The parameters are
// Arg(1) to Arg(4) joined by single blanks, so "V4Soft" with three empty arguments gives "V4Soft"
// plus three blanks.
TEST_F(StartupTest, CloseOkShowsMessageAndRestartsWithThreeBlanks) {
  ASSERT_TRUE(Start({"V4Soft"}));
  form().PerformTimer();  // the empty installation completes through closeOK
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, kOk);
  EXPECT_EQ(host.boxes[0].caption, "升级成功");
  EXPECT_EQ(host.boxes[0].flags, 64u);
  ASSERT_EQ(platform.started.size(), 1u);
  const auto& s = platform.started[0];
  EXPECT_EQ(s.owner, 0x1234u);
  EXPECT_EQ(s.operation, "open");
  EXPECT_EQ(s.file, std::string(kDir) + "vornexmain.exe ");
  EXPECT_EQ(s.parameters, "V4Soft   ");
  EXPECT_EQ(s.directory, kDir);
  EXPECT_EQ(s.show, 1);
  EXPECT_TRUE(form().Closed());
}

// No quoting: "V4Jxc", "user one", "" and "x" join as "V4Jxc user one  x", with two blanks around
// the empty argument.
TEST_F(StartupTest, RestartParametersKeepArgumentsUnquoted) {
  ASSERT_TRUE(Start({"V4Jxc", "user one", "", "x"}));
  form().closeOK();
  ASSERT_EQ(platform.started.size(), 1u);
  EXPECT_EQ(platform.started[0].parameters, "V4Jxc user one  x");
}

// A failed start is not reported; the success box was already shown and the window still closes.
TEST_F(StartupTest, FailedRestartStillClosesTheWindow) {
  platform.start_result = false;
  ASSERT_TRUE(Start({"V4Data"}));
  form().PerformTimer();
  EXPECT_EQ(host.boxes.size(), 1u);
  EXPECT_TRUE(form().Closed());
}

// B_exit closes the window with no box and no restart. Clicks and close requests after that are
// ignored, so host.closed stays 1.
TEST_F(StartupTest, ExitClosesWithoutMessageOrRestart) {
  ASSERT_TRUE(Start({"V4"}));
  form().PerformClick(form().B_exit);
  EXPECT_TRUE(form().Closed());
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_TRUE(platform.started.empty());
  // Nothing runs once the window is closed.
  form().PerformClick(form().B_starup);
  form().PerformClose();
  EXPECT_EQ(host.closed, 1);
}

// Closing the window before the first tick works like B_exit: nothing is dispatched or started.
TEST_F(StartupTest, CloseBoxActsAsExit) {
  ASSERT_TRUE(Start({"V4Elc"}, true));
  form().PerformClose();
  EXPECT_TRUE(form().Closed());
  EXPECT_TRUE(runs.empty());
  EXPECT_TRUE(platform.started.empty());
}

// An exception leaving a handler is shown with the '.' rule applied, under the program's caption
// and with flags 16. The window stays open, and the next tick does not run the handler again.
TEST_F(StartupTest, ErrorLeavingAHandlerIsShownAndTheWindowStaysIdle) {
  ASSERT_TRUE(Start({"V4Data"}));
  form().B_data.OnClick = [](TComponent&) { throw std::runtime_error("表不存在"); };
  form().PerformTimer();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "表不存在.");
  EXPECT_EQ(host.boxes[0].caption, "澜拓升级程序");
  EXPECT_EQ(host.boxes[0].flags, 16u);
  EXPECT_FALSE(form().Closed());
  EXPECT_TRUE(platform.started.empty());
  // Nothing starts another run by itself.
  form().PerformTimer();
  EXPECT_EQ(host.boxes.size(), 1u);
}

// An empty executable path gives no application directory. The 9101 box is shown, Start returns
// false, so Show never runs, and the exit code is 1.
TEST_F(StartupTest, UnusableExecutablePathShows9101AndNeverShowsTheWindow) {
  platform.exe_path = "";
  EXPECT_FALSE(Start({"V4Soft"}));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, k9101);
  EXPECT_EQ(host.boxes[0].caption, "升级错误");
  EXPECT_EQ(host.boxes[0].flags, 16u);
  EXPECT_EQ(app->ExitCode(), 1);
  EXPECT_TRUE(platform.started.empty());
}

// Without the brand-list file, creation fails before FormCreate. The box has flags 16 | 0x2000 and
// its text names the path. The empty sleeps list shows the 100 ms sleep never ran.
TEST_F(StartupTest, MissingBrandListEndsWithApplicationErrorBeforeFormCreate) {
  platform.files.erase("data/proinfo.Dll");
  EXPECT_FALSE(Start({"V4Soft"}));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].caption, "Application Error");
  EXPECT_EQ(host.boxes[0].flags, 16u | 0x2000u);
  EXPECT_NE(host.boxes[0].text.find("data/proinfo.Dll"), std::string::npos);
  EXPECT_EQ(app->ExitCode(), 1);
  EXPECT_TRUE(platform.sleeps.empty());  // FormCreate never ran
}

// The components exist with their fixed settings and wiring: each query is tied to its connection
// and ADOConnection1 has no connection string. The local and web connections stay closed.
TEST_F(StartupTest, ComponentsAreMadeWithTheWindowsSettingsAndStayClosed) {
  ASSERT_TRUE(Start({"V4Sof"}));
  TF_VornexUpData& f = form();
  ASSERT_TRUE(f.unZip_webfile && f.ADOConn_local && f.AQ_Local && f.ADOConn_Web && f.AD_Up &&
              f.ADOConn_pingpai && f.ADO_pingpaiAll && f.ADOConnection1);
  EXPECT_EQ(f.unZip_webfile->OverwriteMode, zip::Always);
  EXPECT_TRUE(f.unZip_webfile->DoAll);
  EXPECT_EQ(f.AQ_Local->Connection(), f.ADOConn_local.get());
  EXPECT_EQ(f.AD_Up->Connection(), f.ADOConn_Web.get());
  EXPECT_EQ(f.AD_Up->CommandText, "select * from systemFiles order by autoId\r\n");
  EXPECT_EQ(f.ADO_pingpaiAll->Connection(), f.ADOConn_pingpai.get());
  EXPECT_EQ(f.ADO_pingpaiAll->SQL, std::vector<std::string>{"select * from PingpaiList"});
  EXPECT_NE(f.ADOConn_local->ConnectionString().find("Data Source=localup.dat;"),
            std::string::npos);
  EXPECT_NE(f.ADOConn_Web->ConnectionString().find("Data Source=webUp.dat;"), std::string::npos);
  EXPECT_TRUE(f.ADOConnection1->ConnectionString().empty());
  // Only the brand list is touched at creation; nothing is opened for real
  // before an update kind needs it.
  EXPECT_FALSE(f.ADOConn_local->Connected());
  EXPECT_FALSE(f.ADOConn_Web->Connected());
}

// Each keyword, given no data, reaches closeOK and restarts with the keyword followed by three
// blanks.
TEST_F(StartupTest, EmptyUpdateKindsCompleteThroughCloseOk) {
  for (const char* keyword : {"V4Soft", "V4Data", "V4Jxc", "V4Elc", "V6Ass"}) {
    host = ScriptedHost();
    platform.started.clear();
    ASSERT_TRUE(Start({keyword}));
    form().PerformTimer();
    ASSERT_EQ(platform.started.size(), 1u) << keyword;
    EXPECT_EQ(platform.started[0].parameters, std::string(keyword) + "   ");
    EXPECT_TRUE(form().Closed());
  }
}

}  // namespace
}  // namespace vsu::app
