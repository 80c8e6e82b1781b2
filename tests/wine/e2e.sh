#!/usr/bin/env bash
# End-to-end tests of VornexSysUp.exe under Wine on a virtual X display.
#
# Needs: DISPLAY (an Xvfb), WINEPREFIX (initialised), the built programs
# (VSU_EXE, VSU_STUB), xwininfo, xdotool and ImageMagick. Each test makes its
# own application directory (with Chinese in its path) holding the program,
# the stub vornexmain.exe that records how it was started, and what the test
# needs; runs the program; answers its message boxes with keystrokes; and
# checks the exit code, the restart record and the window.
#
# Usage: e2e.sh WORK_DIR ARTIFACT_DIR
# Prints "PASS name" / "FAIL name: why" per test and, last,
# "wine-e2e: N passed, N failed".
set -uo pipefail

WORK="$1"
ARTIFACTS="$2"
: "${VSU_EXE:?}" "${VSU_STUB:?}"
mkdir -p "$WORK" "$ARTIFACTS"

PASSED=0
FAILED=0
APP=""
PID=""
RC=""

pass() { echo "PASS $1"; PASSED=$((PASSED + 1)); }
fail() { echo "FAIL $1: $2"; FAILED=$((FAILED + 1)); }

# --- Waiting ---------------------------------------------------------------
# Tests wait for what they need to see (a window, a file, the program's
# end) by polling it every 0.1 s up to a time limit, never by a fixed sleep.

# wait_for SECONDS COMMAND...: true as soon as COMMAND succeeds (its output
# passes through); false when it has not by the time SECONDS (a fraction,
# as 2.5, is allowed) have passed on the clock.
wait_for() {
  local deadline  # in milliseconds (awk's integers are 32 bits wide)
  deadline=$(( $(date +%s%3N) + $(awk -v s="$1" 'BEGIN { printf "%d", s * 1000 }') )); shift
  while :; do
    "$@" && return 0
    [ "$(date +%s%3N)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# wait_for_file PATH SECONDS: true once PATH exists and is not empty.
wait_for_file() { wait_for "$2" test -s "$1"; }

# stays_absent TITLE SECONDS: true when no window titled TITLE is shown
# during SECONDS; false as soon as one is.
stays_absent() { ! wait_for "$2" visible_window "$1" >/dev/null; }

# --- Application directories and programs -----------------------------------

# new_app NAME [CHANGE...]: a fresh application directory in $APP for the
# test NAME (with Chinese in its path) holding VornexSysUp.exe, the stub
# vornexmain.exe, data/proinfo.Dll (VSU_BRAND_LIST, else empty) and update/.
# Each CHANGE alters it:
#   manual         vornexSet.ini with [OpenItem] loadInt=73 (the manual mode)
#   probe          window_probe.exe (VSU_WINDOW_PROBE) beside the program
#   no-brand-list  no data/proinfo.Dll
#   no-main        no vornexmain.exe
new_app() {
  APP="$WORK/澜拓 应用/$1"; shift
  rm -rf "$APP"
  mkdir -p "$APP/data" "$APP/update"
  cp "$VSU_EXE" "$APP/VornexSysUp.exe"
  cp "$VSU_STUB" "$APP/vornexmain.exe"
  if [ -n "${VSU_BRAND_LIST:-}" ]; then cp "$VSU_BRAND_LIST" "$APP/data/proinfo.Dll"; else : >"$APP/data/proinfo.Dll"; fi
  local change
  for change in "$@"; do
    case "$change" in
      manual) printf '[OpenItem]\r\nloadInt=73\r\n' >"$APP/vornexSet.ini" ;;
      probe) cp "${VSU_WINDOW_PROBE:?}" "$APP/window_probe.exe" ;;
      no-brand-list) rm -f "$APP/data/proinfo.Dll" ;;
      no-main) rm -f "$APP/vornexmain.exe" ;;
      *) echo "new_app: unknown change $change" >&2; return 1 ;;
    esac
  done
}

# run_in_app PROGRAM ARGS...: runs `wine PROGRAM ARGS...` in the background
# with $APP as its current directory; its output goes to $APP/.out and its
# exit code to $APP/.rc.
run_in_app() {
  rm -f "$APP/.rc"
  ( cd "$APP" && wine "$@" >"$APP/.out" 2>&1; echo $? >"$APP/.rc" ) &
  PID=$!
}

# start ARGS...: runs the program in $APP with these arguments.
start() { run_in_app ./VornexSysUp.exe "$@"; }

# finished SECONDS: waits for the program to end; sets RC; false on timeout.
finished() {
  RC=""
  wait_for_file "$APP/.rc" "$1" || return 1
  RC="$(cat "$APP/.rc")"
  wait "$PID" 2>/dev/null
  return 0
}

# Ends a program that a failed test left running.
cleanup() {
  if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then
    wineserver -k 2>/dev/null
    wait "$PID" 2>/dev/null
  fi
  PID=""
}

# --- Windows and input -------------------------------------------------------

# visible_window TITLE: prints the X window of a mapped top-level window
# with exactly that title; false when there is none.
visible_window() {
  local id
  for id in $(xwininfo -root -tree 2>/dev/null | grep -F "\"$1\": (" | awk '{print $1}'); do
    if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then echo "$id"; return 0; fi
  done
  return 1
}

# window_id TITLE SECONDS: waits for a window with exactly that title and
# prints its X window; false on timeout.
window_id() { wait_for "$2" visible_window "$1"; }

# geometry ID: "X Y W H" of a window on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

# has_focus ID: whether the X input focus is on window ID.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(($1))" ]; }

# press ID KEY...: gives the window the keyboard focus, waits until it has
# it, and types the keys.
press() {
  local id="$1"; shift
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  wait_for 2 has_focus "$id" || echo "press: window $id did not take the focus" >&2
  xdotool key --clearmodifiers "$@"
}

# pixel IMAGE X Y: "r,g,b" of one pixel.
pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info: | sed -E 's/^s?rgba?\(([0-9]+),([0-9]+),([0-9]+).*/\1,\2,\3/'; }

# count_pixels IMAGE X Y W H AWK_CONDITION: pixels of the area for which the
# condition on r, g, b holds.
count_pixels() {
  convert "$1" -crop "$4x$5+$2+$3" +repage txt:- 2>/dev/null |
    sed -nE 's/^[0-9]+,[0-9]+: \(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/p' |
    awk "{r=\$1; g=\$2; b=\$3} ($6){n++} END{print n+0}"
}

# restart_record: the stub's record, or "" when it never ran.
restart_record() { cat "$APP/vornexmain.log" 2>/dev/null || true; }

# The Windows name of $APP as the stub sees it (Z: maps /).
windows_dir() { echo "Z:$APP" | sed 's|/|\\|g'; }

# tooltip_shown: prints the program's untitled tooltip window once one is
# shown.
tooltip_shown() {
  local id tw th
  for id in $(xwininfo -root -tree | grep -F '(has no name): ("vornexsysup.exe"' | awk '{print $1}'); do
    read -r _ _ tw th <<<"$(geometry "$id")"
    if [ "$tw" -gt 100 ] && [ "$th" -gt 10 ] && xwininfo -id "$id" | grep -q IsViewable; then echo "$id"; return 0; fi
  done
  return 1
}

# --- Tests -------------------------------------------------------------------

test_brand_list_missing() {
  local name=brand_list_missing_application_error
  new_app "$name" no-brand-list
  start V4Soft
  local box
  if ! box=$(window_id "Application Error" 20); then cleanup; fail $name "no \"Application Error\" box"; return; fi
  import -window "$box" "$ARTIFACTS/application-error.png" 2>/dev/null
  if ! stays_absent "智能升级" 1; then cleanup; fail $name "the window was shown"; return; fi
  press "$box" Return
  if ! finished 15; then cleanup; fail $name "the program did not end after the box"; return; fi
  [ "$RC" = 1 ] || { fail $name "exit code $RC, expected 1"; return; }
  [ -z "$(restart_record)" ] || { fail $name "main application restarted"; return; }
  pass $name
}

test_keyword_9102() {
  local name=keyword_other_case_shows_9102_and_ends
  new_app "$name"
  start v4soft
  local box
  if ! box=$(window_id "升级错误" 20); then cleanup; fail $name "no 9102 box"; return; fi
  import -window "$box" "$ARTIFACTS/message-9102.png" 2>/dev/null
  if ! stays_absent "智能升级" 1; then cleanup; fail $name "the window was shown"; return; fi
  press "$box" Return
  if ! finished 15; then cleanup; fail $name "the program did not end after the keystroke"; return; fi
  [ "$RC" = 0 ] || { fail $name "exit code $RC"; return; }
  [ -z "$(restart_record)" ] || { fail $name "main application restarted"; return; }
  pass $name
}

test_no_argument_9102() {
  local name=no_argument_shows_9102
  new_app "$name"
  start
  local box
  if ! box=$(window_id "升级错误" 20); then cleanup; fail $name "no 9102 box"; return; fi
  press "$box" space
  if ! finished 15; then cleanup; fail $name "the program did not end after the keystroke"; return; fi
  [ -z "$(restart_record)" ] || { fail $name "main application restarted"; return; }
  pass $name
}

# The idle window (an argument that passes the substring check but is no
# keyword): its size and the pixels that prove the layout; then B_exit.
test_idle_window_layout_and_b_exit() {
  local name=idle_window_layout_and_b_exit_click
  new_app "$name"
  start V4Sof
  local win
  if ! win=$(window_id "智能升级" 20); then cleanup; fail $name "window not shown"; return; fi
  # The timer ticks at once and finds no keyword: no box may follow.
  if ! stays_absent "升级错误" 2.5; then cleanup; fail $name "unexpected message box"; return; fi
  # The application window, whose title the task bar shows.
  if ! visible_window "澜拓升级程序" >/dev/null; then cleanup; fail $name "no application window titled 澜拓升级程序"; return; fi
  read -r X Y W H <<<"$(geometry "$win")"
  local shot="$ARTIFACTS/window.png"
  import -window root -crop "${W}x${H}+${X}+${Y}" +repage "$shot"
  local why=""
  [ "$W" = 611 ] && [ "$H" = 331 ] || why="client area ${W}x${H}, expected 611x331"
  if [ -z "$why" ]; then
    local face; face=$(pixel "$shot" 8 8)
    IFS=, read -r fr fg fb <<<"$face"
    is_face() { [ "$(pixel "$shot" "$1" "$2")" = "$face" ]; }
    # Main_Work's lowered bevel: dark top-left, light bottom-right.
    is_face 0 100 && why="no bevel on the left edge"
    is_face 610 100 && why="no bevel on the right edge"
    # Side picture at (16,16): dark blue at its top.
    [ "$(count_pixels "$shot" 16 16 117 10 'b > r + 60')" -gt 1000 ] || why="side picture missing at (16,16)"
    is_face 15 100 || why="side picture starts left of 16"
    # Logo at (456,16): drawn, with its white background left out.
    [ "$(count_pixels "$shot" 456 16 134 19 'b > r + 60')" -gt 30 ] || why="logo text missing at (456,16)"
    [ "$(count_pixels "$shot" 456 16 134 19 'r > 250 && g > 250 && b > 250')" -lt 20 ] || why="logo background not transparent"
    # Label1 navy, Label3 maroon.
    [ "$(count_pixels "$shot" 160 16 290 17 'r < 90 && g < 90 && b > 90')" -gt 40 ] || why="Label1 text not navy at (160,16)"
    [ "$(count_pixels "$shot" 160 244 423 37 'r > 90 && g < 70 && b < 70')" -gt 80 ] || why="Label3 text not maroon at (160,244)"
    # Label3 wraps: text on its second line.
    [ "$(count_pixels "$shot" 160 262 423 14 'r > 90 && g < 70 && b < 70')" -gt 40 ] || why="Label3 does not wrap"
    # Both bars at (200,144) and (200,192), 345 wide, empty (position 0).
    for top in 144 192; do
      is_face 199 $((top + 8)) || why="bar at y=$top starts left of x=200"
      is_face 200 $((top + 8)) && why="no bar at (200,$top)"
      is_face 544 $((top + 8)) && why="bar at y=$top ends before x=544"
      is_face 545 $((top + 8)) || why="bar at y=$top ends after x=544"
      is_face 300 $((top - 1)) || why="bar at y=$top starts above it"
      [ "$(count_pixels "$shot" 202 $((top + 2)) 341 13 'b > r + 80')" -lt 5 ] || why="bar at y=$top is not at 0"
    done
    # L_update is empty: nothing drawn right of Label4.
    [ "$(count_pixels "$shot" 264 96 281 17 'r + g + b < 500')" -eq 0 ] || why="L_update is not empty"
    # Panel1: a lowered line at y=285.
    is_face 100 285 && why="no Panel1 line at y=285"
    is_face 100 284 || why="Panel1 line starts above 285"
    # B_starup at (264,296) 105x25 and B_exit at (375,296) 82x25.
    is_face 263 308 || why="B_starup starts left of 264"
    is_face 264 308 && why="no B_starup edge at x=264"
    is_face 369 308 || why="B_starup ends after 368"
    is_face 374 308 || why="B_exit starts left of 375"
    is_face 375 308 && why="no B_exit edge at x=375"
    is_face 456 308 && why="no B_exit edge at x=456"
    is_face 457 308 || why="B_exit ends after 456"
    # Button pictures: the orange arrow and the door's brown.
    [ "$(count_pixels "$shot" 266 298 101 21 'r > 200 && g > 100 && g < 180 && b < 60')" -gt 10 ] || why="no arrow picture on B_starup"
    [ "$(count_pixels "$shot" 377 298 78 21 'r > 100 && r < 160 && g > 60 && g < 110 && b < 70')" -gt 10 ] || why="no door picture on B_exit"
    [ "$(count_pixels "$shot" 266 298 101 21 'r > 200 && g < 60 && b > 200')" -eq 0 ] || why="arrow background not transparent"
    [ "$(count_pixels "$shot" 377 298 78 21 'r > 200 && g < 60 && b > 200')" -eq 0 ] || why="door background not transparent"
    # The hidden buttons stay hidden.
    [ "$(count_pixels "$shot" 16 296 202 25 "r != $fr || g != $fg || b != $fb")" -eq 0 ] || why="hidden buttons visible"
  fi
  if [ -n "$why" ]; then cleanup; fail $name "$why"; return; fi
  # Resting the pointer on B_exit shows its tooltip: a small window of the
  # program without a title, below the pointer: the pointer enters the
  # button, moves within it and rests.
  xdotool mousemove --sync $((X + 375 + 30)) $((Y + 296 + 8))
  xdotool mousemove --sync $((X + 375 + 41)) $((Y + 296 + 12))
  if ! wait_for 5 tooltip_shown >/dev/null; then
    cleanup; fail $name "no tooltip on B_exit"; return
  fi
  import -window root "$ARTIFACTS/tooltip-screen.png"
  # Click B_exit (375,296 82x25).
  xdotool click 1
  if ! finished 15; then cleanup; fail $name "B_exit did not end the program"; return; fi
  [ "$RC" = 0 ] || { fail $name "exit code $RC"; return; }
  [ -z "$(restart_record)" ] || { fail $name "main application restarted"; return; }
  pass $name
}

test_close_box() {
  local name=close_command_acts_as_b_exit
  new_app "$name"
  start V4Sof
  local win
  if ! win=$(window_id "智能升级" 20); then cleanup; fail $name "window not shown"; return; fi
  # Alt+F4 sends the window the same close command as its close box.
  press "$win" alt+F4
  if ! finished 15; then cleanup; fail $name "the program did not end"; return; fi
  [ "$RC" = 0 ] || { fail $name "exit code $RC"; return; }
  [ -z "$(restart_record)" ] || { fail $name "main application restarted"; return; }
  pass $name
}

# Tab order: B_starup has the focus first, Tab moves it to B_exit, Enter
# clicks the focused button.
test_tab_order() {
  local name=tab_moves_focus_from_b_starup_to_b_exit
  new_app "$name"
  start V4Sof
  local win
  if ! win=$(window_id "智能升级" 20); then cleanup; fail $name "window not shown"; return; fi
  press "$win" Tab Return
  if ! finished 15; then cleanup; fail $name "Tab, Enter did not click B_exit"; return; fi
  [ "$RC" = 0 ] || { fail $name "exit code $RC"; return; }
  [ -z "$(restart_record)" ] || { fail $name "main application restarted"; return; }
  pass $name
}

# In a Wine desktop, where Wine draws the frame itself: the framed window is
# kept as a screenshot, and a click on the close box ends the program like
# B_exit.
centred_in_desktop() {
  local x y w h
  read -r x y w h <<<"$(geometry "$1")"
  local dx=$(( (800 - w) / 2 - x )) dy=$(( (500 - h) / 2 - y ))
  [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ]
}
test_close_box_click() {
  local name=close_box_click_acts_as_b_exit
  new_app "$name"
  run_in_app explorer /desktop=vsu-e2e,800x500 ./VornexSysUp.exe V4Sof
  local win
  if ! win=$(window_id "智能升级" 20); then cleanup; fail $name "window not shown"; return; fi
  # Centred in the 800x500 desktop (once Wine has placed it there).
  if ! wait_for 5 centred_in_desktop "$win"; then
    read -r X Y W H <<<"$(geometry "$win")"
    cleanup; fail $name "window at $X,$Y (${W}x${H}) is not centred"; return
  fi
  read -r X Y W H <<<"$(geometry "$win")"
  import -window root -crop 800x500+0+0 +repage "$ARTIFACTS/window-in-desktop.png"
  # The close box sits at the right end of the caption bar.
  xdotool mousemove $((X + W - 14)) $((Y + 11)) click 1
  if ! finished 15; then cleanup; fail $name "the close box did not end the program"; return; fi
  [ -z "$(restart_record)" ] || { fail $name "main application restarted"; return; }
  pass $name
}

# manual_buttons_drawn SHOT: takes a screenshot of the window at X Y W H into
# SHOT; whether the five update buttons' captions are on it.
manual_buttons_drawn() {
  import -window root -crop "${W}x${H}+${X}+${Y}" +repage "$1"
  local left
  for left in 16 56 96 136 177; do
    [ "$(count_pixels "$1" $((left + 4)) 300 33 17 'r + g + b < 400')" -gt 8 ] || return 1
  done
}

test_manual_mode() {
  local name=manual_mode_shows_five_buttons
  new_app "$name" manual
  start
  local win
  if ! win=$(window_id "智能升级" 20); then cleanup; fail $name "window not shown"; return; fi
  if ! stays_absent "升级错误" 2; then cleanup; fail $name "message box in the manual mode"; return; fi
  read -r X Y W H <<<"$(geometry "$win")"
  local shot="$ARTIFACTS/manual-mode.png"
  # Once drawn: a button face with an edge and a caption in each 41x25 box.
  wait_for 5 manual_buttons_drawn "$shot"
  local face; face=$(pixel "$shot" 8 8)
  IFS=, read -r fr fg fb <<<"$face"
  local why="" left
  for left in 16 56 96 136 177; do
    [ "$(count_pixels "$shot" $((left + 4)) 300 33 17 'r + g + b < 400')" -gt 8 ] || why="no button caption at x=$left"
  done
  # The list boxes stay hidden (ListBox_field would show at (288,8)).
  [ "$(count_pixels "$shot" 288 8 121 7 "r != $fr || g != $fg || b != $fb")" -eq 0 ] || why="a list box is visible"
  if [ -n "$why" ]; then cleanup; fail $name "$why"; return; fi
  # Alt+Q is B_exit's accelerator.
  press "$win" alt+q
  if ! finished 15; then cleanup; fail $name "Alt+Q did not end the program"; return; fi
  [ -z "$(restart_record)" ] || { fail $name "main application restarted"; return; }
  pass $name
}

# The manual mode with a keyword: the buttons are shown and the update kind
# still starts by itself.
test_manual_mode_with_keyword() {
  local name=manual_mode_with_keyword_still_dispatches
  new_app "$name" manual
  start V4Soft
  local box win
  if ! box=$(window_id "升级成功" 30); then cleanup; fail $name "no success message"; return; fi
  if ! win=$(window_id "智能升级" 1); then cleanup; fail $name "window not shown"; return; fi
  read -r X Y W H <<<"$(geometry "$win")"
  local shot="$ARTIFACTS/manual-mode-running.png"
  import -window root -crop "${W}x${H}+${X}+${Y}" +repage "$shot"
  [ "$(count_pixels "$shot" 20 300 33 17 'r + g + b < 400')" -gt 8 ] || { cleanup; fail $name "B_soft not shown"; return; }
  press "$box" Return
  if ! finished 15; then cleanup; fail $name "the program did not end after closeOK"; return; fi
  check_restart $name "V4Soft   " && pass $name
}

# check_restart NAME EXPECTED_PARAMETERS: the stub ran once (its record is
# complete within 10 s), in the application directory, with exactly these
# parameters after its name.
check_restart() {
  local name="$1" expected="$2" record
  wait_for 10 grep -q '^cwd=' "$APP/vornexmain.log" 2>/dev/null
  record="$(restart_record)"
  [ -n "$record" ] || { fail "$name" "main application not restarted"; return 1; }
  [ "$(grep -c '^cmdline=' <<<"$record")" = 1 ] || { fail "$name" "restarted more than once"; return 1; }
  local cmdline cwd want_dir
  cmdline="$(sed -n 's/^cmdline=//p' <<<"$record")"
  cwd="$(sed -n 's/^cwd=//p' <<<"$record")"
  want_dir="$(windows_dir)"
  # The program part is the stub's path, quoted or not; the rest is the
  # parameter text exactly.
  local params
  case "$cmdline" in
    \"*) params="${cmdline#\"*\" }" ;;
    *) params="${cmdline#* }" ;;
  esac
  [ "$params" = "$expected" ] || { fail "$name" "parameters [$params], expected [$expected] (command line [$cmdline])"; return 1; }
  # Wine may report the directory with or without a trailing backslash.
  [ "${cwd%\\}" = "$want_dir" ] || { fail "$name" "working directory [$cwd], expected [$want_dir]"; return 1; }
  return 0
}

test_dispatch_v4soft() {
  local name=v4soft_dispatches_by_timer_and_restarts
  new_app "$name"
  start V4Soft
  local box
  if ! box=$(window_id "升级成功" 30); then cleanup; fail $name "no success message"; return; fi
  import -window "$box" "$ARTIFACTS/message-success.png" 2>/dev/null
  window_id "智能升级" 1 >/dev/null || { cleanup; fail $name "window not shown while completing"; return; }
  press "$box" Return
  if ! finished 15; then cleanup; fail $name "the program did not end after closeOK"; return; fi
  [ "$RC" = 0 ] || { fail $name "exit code $RC"; return; }
  check_restart $name "V4Soft   " && pass $name
}

test_dispatch_four_arguments() {
  local name=restart_passes_arguments_unquoted
  new_app "$name"
  start V4Soft "甲 乙" 3
  local box
  if ! box=$(window_id "升级成功" 30); then cleanup; fail $name "no success message"; return; fi
  press "$box" Return
  if ! finished 15; then cleanup; fail $name "the program did not end after closeOK"; return; fi
  check_restart $name "V4Soft 甲 乙 3 " && pass $name
}

# L_update and the bars, changed and repainted by the core while the GUI
# thread does not return to the message loop, are on the screen at once
# (tests/wine/window_probe.cpp pauses for 5 s right after the change).
# redraw_shown SHOT: takes a screenshot of the window at X Y W H into SHOT;
# whether L_update and both bars show the probe's values. REDRAW_WHY says
# what is missing ("" when nothing is).
redraw_shown() {
  import -window root -crop "${W}x${H}+${X}+${Y}" +repage "$1"
  local label bar1 bar2
  label=$(count_pixels "$1" 264 96 281 17 'r + g + b < 450')
  bar1=$(count_pixels "$1" 201 152 343 1 'b > r + 80')
  bar2=$(count_pixels "$1" 201 200 343 1 'b > r + 80')
  REDRAW_WHY=""
  [ "$label" -gt 30 ] || REDRAW_WHY="L_update text not drawn"
  [ "$bar1" -ge 195 ] && [ "$bar1" -le 218 ] || REDRAW_WHY="P_num shows $bar1 of 343 pixels, expected 60%"
  [ "$bar2" -ge 75 ] && [ "$bar2" -le 98 ] || REDRAW_WHY="P_Cnum shows $bar2 of 343 pixels, expected 1 of 4"
  [ -z "$REDRAW_WHY" ]
}

test_redraw_while_busy() {
  local name=label_and_bars_redrawn_while_busy
  new_app "$name" probe
  run_in_app ./window_probe.exe
  wait_for_file "$APP/redraw-ready" 15 || { cleanup; fail $name "the probe did not reach its pause"; return; }
  local win
  if ! win=$(window_id "智能升级" 2); then cleanup; fail $name "window not shown"; return; fi
  read -r X Y W H <<<"$(geometry "$win")"
  local shot="$ARTIFACTS/redraw-while-busy.png"
  # The probe pauses for 5 s: the changes must be on the screen within 3.
  REDRAW_WHY="not checked"
  wait_for 3 redraw_shown "$shot"
  [ -s "$APP/.rc" ] && { fail $name "the probe ended before the screenshot"; return; }
  local why="$REDRAW_WHY"
  finished 15 || cleanup
  [ -z "$why" ] || { fail $name "$why"; return; }
  pass $name
}

# The open-file dialog as the inventory restore asks for it: it starts in
# the given folder with "users.mdb" filled in; Enter chooses that file and
# the answer comes back as a full path; Escape cancels.
# probe_dialog: prints the probe's open-file dialog window once it is shown.
probe_dialog() {
  local id
  for id in $(xwininfo -root -tree | grep -F '("window_probe.exe"' | grep -vF -e '"智能升级"' -e '"window probe"' -e 'Default IME' -e '(has no name)' | awk '{print $1}'); do
    xwininfo -id "$id" | grep -q IsViewable && { echo "$id"; return 0; }
  done
  return 1
}

test_open_file_dialog() {
  local name=open_file_dialog_answers_path_or_cancel
  new_app "$name" probe
  mkdir -p "$APP/旧版数据"
  : >"$APP/旧版数据/users.mdb"
  local folder key expected box
  folder="$(windows_dir)\\旧版数据"
  for key in Return Escape; do
    rm -f "$APP/dialog-result.txt"
    run_in_app ./window_probe.exe dialog "$folder"
    box="$(wait_for 20 probe_dialog)" || { cleanup; fail $name "no dialog"; return; }
    [ "$key" = Return ] && import -window "$box" "$ARTIFACTS/open-file-dialog.png" 2>/dev/null
    press "$box" "$key"
    finished 15 || { cleanup; fail $name "the dialog did not close on $key"; return; }
    if [ "$key" = Return ]; then expected="chosen=$folder\\users.mdb"; else expected="cancelled"; fi
    [ "$(cat "$APP/dialog-result.txt" 2>/dev/null)" = "$expected" ] ||
      { fail $name "$key gave [$(cat "$APP/dialog-result.txt" 2>/dev/null)], expected [$expected]"; return; }
  done
  pass $name
}

# The picture decoder on the window's own JPEGs and on damaged ones: the
# pictures decode at their stated sizes; cut, garbage and empty data give
# an error or a picture, never a crash.
test_jpeg_decoder() {
  local name=jpeg_decoder_pictures_and_damaged_data
  : "${VSU_RES_DIR:?}"
  new_app "$name" probe
  cp "$VSU_RES_DIR/side.jpg" "$VSU_RES_DIR/logo.jpg" "$APP/"
  head -c 3000 "$APP/side.jpg" >"$APP/cut.jpg"
  head -c 2000 /dev/urandom >"$APP/garbage.jpg"
  { head -c 600 "$APP/side.jpg"; head -c 4000 /dev/urandom; } >"$APP/scrambled.jpg"
  : >"$APP/empty.jpg"
  run_in_app ./window_probe.exe jpeg side.jpg logo.jpg cut.jpg garbage.jpg scrambled.jpg empty.jpg
  finished 30 || { cleanup; fail $name "the decoder did not finish"; return; }
  [ "$RC" = 0 ] || { fail $name "the probe ended with $RC: $(cat "$APP/.out" | head -3)"; return; }
  local result; result="$(cat "$APP/jpeg-result.txt" 2>/dev/null)"
  grep -q '^side.jpg ok 117x254 ' <<<"$result" || { fail $name "side picture: $(grep '^side' <<<"$result")"; return; }
  grep -q '^logo.jpg ok 134x19 ' <<<"$result" || { fail $name "logo: $(grep '^logo' <<<"$result")"; return; }
  grep -qE '^cut.jpg (ok 117x254 |error)' <<<"$result" || { fail $name "cut picture: $(grep '^cut' <<<"$result")"; return; }
  grep -q '^garbage.jpg error' <<<"$result" || { fail $name "garbage: $(grep '^garbage' <<<"$result")"; return; }
  grep -qE '^scrambled.jpg (ok 117x254 |error)' <<<"$result" || { fail $name "scrambled: $(grep '^scrambled' <<<"$result")"; return; }
  grep -q '^empty.jpg error' <<<"$result" || { fail $name "empty: $(grep '^empty' <<<"$result")"; return; }
  pass $name
}

# closeOK when the main application cannot be started: nothing beyond the
# success message, and the window closes all the same.
test_restart_missing_main_program() {
  local name=restart_failure_still_closes
  new_app "$name" no-main
  start V4Soft
  local box
  if ! box=$(window_id "升级成功" 30); then cleanup; fail $name "no success message"; return; fi
  press "$box" Return
  if ! finished 15; then
    local others
    others="$(xwininfo -root -tree | grep -F '("vornexsysup.exe"' | grep -vF -e '(has no name)' -e 'Default IME' -e '"澜拓升级程序"' | head -3)"
    cleanup; fail $name "the program did not end; windows: $others"; return
  fi
  [ "$RC" = 0 ] || { fail $name "exit code $RC"; return; }
  pass $name
}

# VSU_E2E_ONLY="test_a test_b" runs only those tests.
for t in ${VSU_E2E_ONLY:-test_brand_list_missing test_keyword_9102 test_no_argument_9102 \
  test_idle_window_layout_and_b_exit test_tab_order test_close_box test_close_box_click test_manual_mode \
  test_manual_mode_with_keyword \
  test_dispatch_v4soft test_dispatch_four_arguments test_restart_missing_main_program \
  test_redraw_while_busy \
  test_open_file_dialog test_jpeg_decoder}; do
  "$t"
done

echo "wine-e2e: $PASSED passed, $FAILED failed"
[ "$FAILED" = 0 ]
