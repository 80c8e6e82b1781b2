/*
** Stand-in for the main application vornexmain.exe in the end-to-end tests.
**
** It appends one record per start to "vornexmain.log" beside its own
** executable, in UTF-8, then exits with code 0 without showing anything:
**
**   cmdline=<the full command line as the process received it>
**   cwd=<the current directory>
**
** The tests read the record to see how the updater restarted the main
** application (program file, parameter text, working directory).
*/
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <string.h>

static void append_utf8(HANDLE file, const wchar_t *text) {
  int wide_len = (int)wcslen(text);
  int len = WideCharToMultiByte(CP_UTF8, 0, text, wide_len, NULL, 0, NULL, NULL);
  if (len <= 0) return;
  char *buf = (char *)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)len);
  if (!buf) return;
  WideCharToMultiByte(CP_UTF8, 0, text, wide_len, buf, len, NULL, NULL);
  DWORD written = 0;
  WriteFile(file, buf, (DWORD)len, &written, NULL);
  HeapFree(GetProcessHeap(), 0, buf);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE prev, PWSTR cmdline, int show) {
  (void)instance; (void)prev; (void)cmdline; (void)show;
  wchar_t path[MAX_PATH + 32];
  DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 2;
  wchar_t *slash = wcsrchr(path, L'\\');
  if (!slash) return 2;
  wcscpy(slash + 1, L"vornexmain.log");

  wchar_t cwd[MAX_PATH + 1];
  DWORD m = GetCurrentDirectoryW(MAX_PATH + 1, cwd);
  if (m == 0 || m > MAX_PATH) cwd[0] = 0;

  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 3;
  append_utf8(file, L"cmdline=");
  append_utf8(file, GetCommandLineW());
  append_utf8(file, L"\ncwd=");
  append_utf8(file, cwd);
  append_utf8(file, L"\n");
  CloseHandle(file);
  return 0;
}
