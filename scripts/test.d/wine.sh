#!/usr/bin/env bash
# Test stage "wine": cross-builds VornexSysUp.exe (and the Windows test
# programs) with mingw-w64 into build-win32/, then runs the end-to-end tests
# under Wine on an Xvfb display with a Chinese locale (Wine then gives the
# program code page 936), and the settings-file agreement test against the
# POSIX platform layer. Screenshots are kept in build-win32/wine-artifacts/.
# Last line: "wine: N passed, N failed".
#
# VSU_BRAND_LIST may name a brand list database that each test application
# directory gets as data/proinfo.Dll (the window opens it at start-up);
# without it the file is empty.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$ROOT"
BUILD="$ROOT/build-win32"
NATIVE="$ROOT/build-win32-native"
JOBS="$(nproc)"
ARTIFACTS="$BUILD/wine-artifacts"
PASSED=0
FAILED=0

finish() {
  echo "wine: $PASSED passed, $FAILED failed"
  [ "$FAILED" = 0 ]
  exit $?
}
broken() { echo "wine: $1"; FAILED=$((FAILED + 1)); finish; }

for tool in i686-w64-mingw32-g++-posix wine Xvfb xdotool xwininfo convert import iconv; do
  command -v "$tool" >/dev/null || broken "missing tool $tool (scripts/setup-debian.sh installs it)"
done
[ -f /opt/vsu-mingw32/lib/libjpeg.a ] || bash scripts/setup.d/libjpeg-mingw.sh --strict ||
  broken "libjpeg for mingw could not be built"

echo "--- cross-build in $BUILD"
mkdir -p "$BUILD" "$NATIVE"
if ! cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
     -DCMAKE_BUILD_TYPE=Release >"$BUILD/configure.log" 2>&1; then
  tail -30 "$BUILD/configure.log"; broken "configure failed"
fi
if ! cmake --build "$BUILD" --target VornexSysUp vornexmain_stub vsu_platform_probe vsu_window_probe -j"$JOBS" \
     >"$BUILD/build.log" 2>&1; then
  grep -E 'error|Error' "$BUILD/build.log" | head -40; broken "cross-build failed"
fi
EXE="$BUILD/src/frontend/win32/VornexSysUp.exe"
STUB="$BUILD/tests-wine/vornexmain.exe"
WIN_PROBE="$BUILD/tests-wine/vsu_platform_probe.exe"
# Only system DLLs may be imported: the program runs from its folder alone.
foreign="$(i686-w64-mingw32-objdump -p "$EXE" | sed -n 's/.*DLL Name: //p' | tr 'A-Z' 'a-z' |
  grep -vxE 'kernel32.dll|user32.dll|gdi32.dll|comctl32.dll|comdlg32.dll|msimg32.dll|ole32.dll|oleaut32.dll|shell32.dll|advapi32.dll|msvcrt.dll' || true)"
if [ -z "$foreign" ]; then
  echo "PASS exe_imports_only_system_dlls"; PASSED=$((PASSED + 1))
else
  echo "FAIL exe_imports_only_system_dlls: $foreign"; FAILED=$((FAILED + 1))
fi

echo "--- native platform probe in $NATIVE"
if ! { cmake -S . -B "$NATIVE" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVSU_TESTS=OFF >"$NATIVE/configure.log" 2>&1 &&
       cmake --build "$NATIVE" --target vsu_platform vsu_base -j"$JOBS" >"$NATIVE/build.log" 2>&1 &&
       g++ -std=c++20 -O1 -Isrc tests/wine/platform_probe.cpp "$NATIVE/src/platform/libvsu_platform.a" \
         "$NATIVE/src/base/libvsu_base.a" -o "$NATIVE/vsu_platform_probe" 2>>"$NATIVE/build.log"; }; then
  tail -20 "$NATIVE/build.log"; broken "native probe build failed"
fi

echo "--- Wine on a virtual display"
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
export WINEPREFIX="$BUILD/wineprefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe="
exec 3>"$BUILD/xvfb.display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$BUILD/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
for _ in $(seq 1 50); do [ -s "$BUILD/xvfb.display" ] && break; sleep 0.1; done
[ -s "$BUILD/xvfb.display" ] || { kill "$XVFB_PID" 2>/dev/null; broken "Xvfb did not start"; }
export DISPLAY=":$(head -1 "$BUILD/xvfb.display")"
stop_all() {
  wineserver -k 2>/dev/null
  kill "$XVFB_PID" 2>/dev/null
  wait "$XVFB_PID" 2>/dev/null
}
trap stop_all EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  start=$(date +%s)
  wineboot -i >"$BUILD/wineboot.log" 2>&1
  wineserver -w
  echo "Wine prefix made in $(( $(date +%s) - start )) s"
fi
# Wine draws the caption buttons with Marlett; Debian's fonts-wine has it,
# but the prefix does not pick it up by itself.
if [ -f /usr/share/wine/fonts/marlett.ttf ] && [ ! -f "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf" ]; then
  cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
fi
wineserver -p 60  # keep the server between the tests' programs

rm -rf "$ARTIFACTS"
mkdir -p "$ARTIFACTS"
count() {  # count LOG: adds the PASS and FAIL lines of a sub-run
  local p f
  p=$(grep -c '^PASS ' "$1"); f=$(grep -c '^FAIL ' "$1")
  PASSED=$((PASSED + p)); FAILED=$((FAILED + f))
}
VSU_EXE="$EXE" VSU_STUB="$STUB" VSU_WINDOW_PROBE="$BUILD/tests-wine/vsu_window_probe.exe" \
  VSU_RES_DIR="$ROOT/src/frontend/win32/res" \
  bash tests/wine/e2e.sh "$BUILD/wine-work" "$ARTIFACTS" 2>&1 | tee "$BUILD/wine-e2e.log"
[ "${PIPESTATUS[0]}" = 0 ] || grep -q '^FAIL ' "$BUILD/wine-e2e.log" || { echo "FAIL e2e_script: ended abnormally"; FAILED=$((FAILED + 1)); }
count "$BUILD/wine-e2e.log"
bash tests/wine/platform_agreement.sh "$BUILD/wine-platform" "$WIN_PROBE" "$NATIVE/vsu_platform_probe" 2>&1 | cut -c1-400 | tee "$BUILD/wine-platform.log"
count "$BUILD/wine-platform.log"
echo "screenshots: $ARTIFACTS"
finish
