// Shows the update window as VornexSysUp.exe does, then changes L_update
// and both bars the way an update kind does on the GUI thread (set, then
// Repaint) and stops pumping messages for a while. scripts/test.d/wine.sh
// takes a screenshot in that pause: the new texts and positions must be on
// the screen although the message loop never ran after the change.
//
// Run in an application directory (data/proinfo.Dll present). Writes the
// file "redraw-ready" when the pause begins; ends after the pause.
//
// With the argument "dialog FOLDER" it instead opens the open-file dialog
// as the inventory restore does (file name "users.mdb", filter "*.mdb",
// starting in FOLDER) and writes the answer to "dialog-result.txt":
// "chosen=<path>" or "cancelled".
//
// With the argument "jpeg FILE..." it decodes each file with the window's
// picture decoder and writes one line per file to "jpeg-result.txt":
// "<file> ok WxH <bottom-left colour>" or "<file> error". Damaged data must
// end in "error" or a picture of the stated size, never in a crash.
#include "platform/win32/windows_api.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/application.h"
#include "frontend/win32/main_window.h"
#include "frontend/win32/picture.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_platform.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  using namespace vsu;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const bool dialog = argc == 3 && std::wstring(argv[1]) == L"dialog";
  if (argc >= 2 && std::wstring(argv[1]) == L"jpeg") {
    std::string report;
    for (int i = 2; i < argc; ++i) {
      const std::string name = platform::win32::FromWide(argv[i]);
      std::ifstream in(argv[i], std::ios::binary);
      const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      frontend::win32::Picture picture;
      std::string error;
      if (picture.LoadJpeg(reinterpret_cast<const uint8_t*>(data.data()), data.size(), &error)) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "%06x",
                      static_cast<unsigned>(picture.PixelAt(0, picture.Height() - 1)));
        report += name + " ok " + std::to_string(picture.Width()) + "x" +
                  std::to_string(picture.Height()) + " " + colour + "\n";
      } else {
        report += name + " error\n";
      }
    }
    std::ofstream("jpeg-result.txt", std::ios::binary) << report;
    return 0;
  }
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  std::unique_ptr<platform::Platform> os = platform::win32::CreateWin32Platform();
  frontend::win32::MainWindow window(instance);
  window.CreateApplicationWindow(L"window probe");
  // An argument that passes the keyword check and starts nothing.
  app::Application application(*os, window, {"window_probe.exe", "V4Sof"});
  if (!application.Start()) return 3;
  if (!window.CreateForm(application.Form())) return 4;
  application.Show();
  window.ShowForm();
  for (int i = 0; i < 50; ++i) {  // first paint and the timer's one tick
    window.ProcessMessages();
    Sleep(10);
  }

  if (dialog) {
    // The dialog may move the current directory to the chosen folder, as
    // on Windows; the answer goes beside the probe all the same.
    const std::wstring result_path = platform::win32::ToWide(os->CurrentDirectory()) + L"\\dialog-result.txt";
    platform::OpenFileRequest request;
    request.file_name = "users.mdb";
    request.filter = "*.mdb";
    request.initial_dir = platform::win32::FromWide(argv[2]);
    std::string chosen;
    const bool ok = window.OpenFileDialog(request, &chosen);
    const std::string answer = (ok ? "chosen=" + chosen : "cancelled") + "\n";
    HANDLE file = CreateFileW(result_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, answer.data(), static_cast<DWORD>(answer.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
  }

  form::TF_VornexUpData& form = application.Form();
  form.L_update.SetCaption("更新测试包.rar");
  form.L_update.Repaint();
  form.P_num.SetPosition(60);
  form.P_num.Repaint();
  form.P_Cnum.SetMax(4);
  form.P_Cnum.SetPosition(1);
  form.P_Cnum.Repaint();
  std::ofstream("redraw-ready") << "ready\n";
  Sleep(5000);  // the GUI thread is busy: no message is handled
  return 0;
}
