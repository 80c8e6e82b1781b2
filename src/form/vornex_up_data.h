// The updater's one window, F_VornexUpData of class TF_VornexUpData, as a
// model: every control and component the update kinds drive, the
// process-wide state of the start-up, and the window's own event handlers
// (FormCreate, FormShow, Timer1Timer, B_starupClick, B_exitClick, closeOK).
//
// The model draws nothing and calls no toolkit: a front end implements
// WindowHost, renders the controls, runs the timer and feeds events through
// PerformClick / PerformTimer / PerformClose, each of which shows an error
// that leaves the handler in the common error display and goes on.
//
// The update kinds' handlers (B_softClick, B_dataClick, B_jxcClick,
// B_assClick) live in install/, branddata/ and restore/; the program's
// start-up (app/application.h) binds them to the hidden buttons' OnClick.
//
// The database and ZIP components are owned here; the program's start-up
// (app/components.cpp) makes them with their settings.
//
// Lifetime: created once; every member lives until the process ends.
// Closed() turns true once; after that no event handler runs.
#pragma once

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/ado_connection.h"
#include "db/ado_dataset.h"
#include "form/controls.h"
#include "form/settings_file.h"
#include "form/window_host.h"
#include "platform/platform.h"
#include "zip/zip_extractor.h"

namespace vsu::form {

class TF_VornexUpData {
 public:
  // `params` is the split command line: params[0] the program, then the
  // arguments (SplitCommandLine on Windows, argv on POSIX).
  TF_VornexUpData(platform::Platform& platform, WindowHost& host,
                  std::vector<std::string> params);
  TF_VornexUpData(const TF_VornexUpData&) = delete;
  TF_VornexUpData& operator=(const TF_VornexUpData&) = delete;
  ~TF_VornexUpData();

  // --- Layout (creation order) -------------------------------------------
  TPanel Main_Work;
  TImage Image10;
  TLabel Label1;
  TLabel Label2;
  TImage Image11;
  TLabel Label3;
  TGroupBox GroupBox1;
  TLabel Label4;
  TLabel L_update;
  TLabel Label5;
  TProgressBar P_num;
  TLabel Label6;
  TProgressBar P_Cnum;
  TPanel Panel1;
  TButton B_starup;
  TButton B_exit;
  TButton B_soft;
  TButton B_data;
  TButton B_jxc;
  TButton B_elc;
  TListBox ListBox_Table;
  TListBox ListBox_field;
  TListBox ListBox1;
  TButton B_ass;

  // --- Non-visual components ---------------------------------------------
  TTimer Timer1;
  TOpenDialog OpenDialog1;
  // Made by the program's start-up (app/components.cpp); null until then.
  std::unique_ptr<db::TADOConnection> ADOConn_local;
  std::unique_ptr<db::TADOQuery> AQ_Local;
  std::unique_ptr<zip::TZipExtractor> unZip_webfile;
  std::unique_ptr<db::TADOConnection> ADOConn_Web;
  std::unique_ptr<db::TADODataSet> AD_Up;
  std::unique_ptr<db::TADOConnection> ADOConn_pingpai;
  std::unique_ptr<db::TADOQuery> ADO_pingpaiAll;
  std::unique_ptr<db::TADOConnection> ADOConnection1;

  // --- Process-wide state (set by FormCreate) -----------------------------
  // Directory of the executable with its trailing separator.
  const std::string& AppDir() const { return app_dir_; }
  // Command-line argument 1..4 as split at start; "" when missing.
  const std::string& Arg(int index) const;
  // The settings file vornexSet.ini in AppDir(); null before FormCreate.
  SettingsFile* Settings() const { return settings_.get(); }
  // Destination of the next unzipfile; each caller sets it before the call.
  std::string UnzipDestDir;
  // The process's date format is base/date_format.h's ProcessDateFormat();
  // FormCreate sets it to separator "-" and short date "yyyy-mm-dd".
  // True once FormShow found [OpenItem] loadInt = "73".
  bool ManualMode() const { return manual_mode_; }

  // --- Services for the update kinds ---------------------------------------
  platform::Platform& Platform() const { return platform_; }
  WindowHost& Host() const { return host_; }
  int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t flags);
  // Redraws the whole window at once.
  void Repaint() const;
  // Lets the front end handle the window messages that are waiting (input,
  // repaints), then returns; used inside long steps that block the loop.
  void ProcessMessages();

  // --- Event handlers -------------------------------------------------------
  // Sleeps 100 ms, sets the process's date format, records the application
  // directory and arguments 1 to 4 and makes the settings-file object.
  // Returns false after showing 9101 when one of these failed; the window
  // is then closed and must not be shown.
  bool FormCreate();
  void FormShow();
  void Timer1Timer(TComponent& sender);
  void B_starupClick(TComponent& sender);
  void B_exitClick(TComponent& sender);
  // The completion step of every successful update kind.
  void closeOK();
  // Closes the window; the process ends when the current event returns.
  void Close();
  bool Closed() const { return closed_; }

  // --- Events from the front end ---------------------------------------------
  // Each runs one event of the window and shows an error that leaves it in
  // the common error display. Nothing runs once the window is closed.
  void PerformClick(TButton& button);
  void PerformTimer();
  // The close box: acts as B_exit.
  void PerformClose();
  // Runs `handler` as one window event with the common error display.
  void RunEvent(const std::function<void()>& handler);
  // The common error display: error icon, the application title as caption,
  // the message with "." appended by the rule of DisplayedErrorText.
  void ShowEventError(const std::exception& error);

  // Every control, in creation order (for front ends that draw them all).
  const std::vector<TControl*>& Controls() const { return controls_; }
  // The five hidden buttons in the order the manual mode shows them.
  std::array<TButton*, 5> HiddenButtons() { return {&B_soft, &B_data, &B_jxc, &B_elc, &B_ass}; }
  std::array<const TButton*, 5> HiddenButtons() const {
    return {&B_soft, &B_data, &B_jxc, &B_elc, &B_ass};
  }

 private:
  platform::Platform& platform_;
  WindowHost& host_;
  std::vector<std::string> params_;
  std::vector<TControl*> controls_;
  std::string app_dir_;
  std::array<std::string, 4> args_;
  std::unique_ptr<SettingsFile> settings_;
  bool manual_mode_ = false;
  bool closed_ = false;
};

// The text the common error display shows for an error message: a "." is
// appended when the message is not empty and its last character sorts after
// "." (a letter, a digit or a Chinese character, for example).
std::string DisplayedErrorText(const std::string& message);

// The application directory from the executable's full path: its directory
// part with the trailing separator, leading and trailing blanks and control
// characters removed.
std::string ApplicationDirectory(const std::string& executable_path);

}  // namespace vsu::form
