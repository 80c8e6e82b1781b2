// Program entry of VornexSysUp.exe, the Windows program.
//
// Start-up as the window's description orders it: the component object
// model is initialised on the GUI thread, the application window gets its
// title, the model creates the window's components and runs FormCreate;
// then the native window is made, FormShow runs, the window is shown and the
// message loop runs until the model closes the window. The exit code is the
// model's (0 after a normal close, 1 when start-up failed).
#include "platform/win32/windows_api.h"

#include <objbase.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "form/messages.h"
#include "frontend/win32/main_window.h"
#include "platform/command_line.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_platform.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  using namespace vsu;
  CoInitialize(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  std::unique_ptr<platform::Platform> os = platform::win32::CreateWin32Platform();
  frontend::win32::MainWindow window(instance);
  window.CreateApplicationWindow(platform::win32::ToWide(form::text::kApplicationTitle));

  std::vector<std::string> params =
      platform::SplitCommandLine(platform::win32::FromWide(GetCommandLineW()));
  app::Application application(*os, window, std::move(params));
  if (!application.Start()) {
    CoUninitialize();
    return application.ExitCode();
  }
  if (!window.CreateForm(application.Form())) {
    MessageBoxW(nullptr, L"Cannot create the window.", L"Application Error",
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
    CoUninitialize();
    return 1;
  }
  // FormShow runs as the window is being shown, before it appears: a failed
  // keyword check ends the program without the window ever showing.
  application.Show();
  if (!application.Form().Closed()) {
    window.ShowForm();
    window.RunMessageLoop();
  }
  const int code = application.ExitCode();
  CoUninitialize();
  return code;
}
