// The Windows headers as every Win32 source file of the program includes
// them: <windows.h> and the shell, common-control and dialog headers, with
// the A/W macros removed whose names clash with methods of the portable
// interfaces (Platform::DeleteFile, UserInterface::MessageBox, ...).
//
// Include this instead of <windows.h> in every file that also includes a
// header of the core, and call the ...W functions by their full names. A
// file that saw the macros would declare those methods under other names
// than the rest of the program does.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#undef DeleteFile
#undef GetFileAttributes
#undef SetFileAttributes
#undef GetDriveType
#undef GetProfileString
#undef WriteProfileString
#undef MessageBox
#undef GetCurrentDirectory
#undef CreateWindow
#undef DrawText
#undef GetObject
#undef LoadImage
#undef FindWindow
#undef Yield
