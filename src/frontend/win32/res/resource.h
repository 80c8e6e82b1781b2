// Resource identifiers of VornexSysUp.exe (shared by the resource script and
// the window code).
#pragma once

#define IDI_APP 1
#define IDR_SIDE_JPEG 101
#define IDR_LOGO_JPEG 102
#define IDB_START 201
#define IDB_EXIT 202
