// The texts the window and the start-up show, exactly as the user sees them.
// "\r" is one carriage return (code 13); the message boxes show it as a line
// break.
#pragma once

namespace vsu::form::text {

inline constexpr const char kApplicationTitle[] = "澜拓升级程序";
inline constexpr const char kWindowTitle[] = "智能升级";

inline constexpr const char kCaptionUpdateError[] = "升级错误";
inline constexpr const char kCaptionUpdateOk[] = "升级成功";
inline constexpr const char kCaptionApplicationError[] = "Application Error";

inline constexpr const char kMessage9101[] =
    "系统出现严重错误，错误代码9101，请与澜拓服务中心联系！\r";
inline constexpr const char kMessage9102[] =
    "系统出现严重错误，错误代码9102，请与澜拓服务中心联系！\r";
inline constexpr const char kMessageUpdateOk[] =
    "\r恭喜您，数据库升级成功!\r升级程序将关闭，并重启澜拓资讯软件。\r";

// The keyword check's list and the five keywords, case-sensitive.
inline constexpr const char kKeywordList[] = "V4Soft,V4Data,V4Jxc,V4Elc,V6Ass";
inline constexpr const char kKeywordSoft[] = "V4Soft";
inline constexpr const char kKeywordData[] = "V4Data";
inline constexpr const char kKeywordJxc[] = "V4Jxc";
inline constexpr const char kKeywordElc[] = "V4Elc";
inline constexpr const char kKeywordAss[] = "V6Ass";

// Settings file and its keys.
inline constexpr const char kSettingsFileName[] = "vornexSet.ini";
inline constexpr const char kSectionOpenItem[] = "OpenItem";
inline constexpr const char kKeyLoadInt[] = "loadInt";
inline constexpr const char kManualModeValue[] = "73";
inline constexpr const char kSectionVorNexLoad[] = "VorNex_Load";
inline constexpr const char kKeyAssUpDateTime[] = "AssUpDateTime";

// The main application, restarted by closeOK. The name ends with one blank.
inline constexpr const char kMainProgram[] = "vornexmain.exe ";

}  // namespace vsu::form::text
