// Program start: creates the window with its components, opens the brand
// list connection, runs FormCreate and, once the front end shows the window,
// FormShow; the message loop is the front end's.
//
// A front end does:
//   Application app(platform, host, params);
//   if (!app.Start()) return app.ExitCode();   // window never shown
//   ... show the window, then app.Show();      // FormShow
//   ... run the message loop until app.Form().Closed(), feeding events
//       through the form's Perform* entry points ...
//   return app.ExitCode();
//
// Exit codes: 0 after the window closed; 1 when creating the window's
// components failed (after the "Application Error" box) or a start-up step
// failed (after message 9101).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "form/vornex_up_data.h"
#include "form/window_host.h"
#include "platform/platform.h"

namespace vsu::app {

class Application {
 public:
  Application(platform::Platform& platform, form::WindowHost& host, std::vector<std::string> params);
  ~Application();

  // Creates the window (its components and the brand list connection) and
  // runs FormCreate. False when the process must end now.
  bool Start();
  // FormShow; the front end calls it when the window is shown.
  void Show();

  form::TF_VornexUpData& Form() { return *form_; }
  int ExitCode() const { return exit_code_; }

 private:
  platform::Platform& platform_;
  form::WindowHost& host_;
  std::vector<std::string> params_;
  std::unique_ptr<form::TF_VornexUpData> form_;
  int exit_code_ = 0;
};

// Binds the hidden buttons to the update kinds' handlers.
void BindUpdateKinds(form::TF_VornexUpData& form);

}  // namespace vsu::app
