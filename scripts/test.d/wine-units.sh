#!/usr/bin/env bash
# Test stage "wine-units": the unit tests of the portable layers (platform,
# zip, jet, db) as 32-bit Windows programs. Cross-builds them with mingw-w64
# into build-win32-tests/ (GoogleTest compiled from Debian's sources by the
# same compiler; see tests/CMakeLists.txt) and runs each program under Wine
# with a Chinese locale, as the product runs. Fixtures are read by their
# POSIX paths, which Wine's drive Z: maps.
#
# Test files that need what only POSIX has (mdbtools, node, the vsu-zip and
# vsu-jet tools, the POSIX platform) are left out by their folder's
# POSIX_ONLY list; the stage prints that list with the reasons. Counts come
# from each program's GoogleTest summary; a program that ends without one
# (a crash, a hang past the time limit) counts as one failure.
#
# VSU_WIN32_TESTS="prog1 prog2" runs only those programs (names without
# .exe); extra arguments go to every program (for example
# --gtest_filter=...). Last line: "wine-units: N passed, N failed".
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$ROOT"
BUILD="$ROOT/build-win32-tests"
SHARED="${VSU_SHARED_DIR:-$(cd "$ROOT/.." && pwd)/shared}"
JOBS="$(nproc)"
LIMIT_SECONDS=900  # per program
PASSED=0
FAILED=0
SKIPPED=0

finish() {
  [ "$SKIPPED" = 0 ] || echo "wine-units: $SKIPPED skipped (see the programs' output above)"
  echo "wine-units: $PASSED passed, $FAILED failed"
  [ "$FAILED" = 0 ]
  exit $?
}
broken() { echo "wine-units: $1"; FAILED=$((FAILED + 1)); finish; }

for tool in i686-w64-mingw32-g++-posix wine wineserver; do
  command -v "$tool" >/dev/null || broken "missing tool $tool (scripts/setup-debian.sh installs it)"
done

echo "--- cross-build in $BUILD"
mkdir -p "$BUILD"
if ! cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
     -DCMAKE_BUILD_TYPE=Release -DVSU_WIN32_PROGRAM=OFF -DVSU_SHARED_DIR="$SHARED" \
     >"$BUILD/configure.log" 2>&1; then
  tail -30 "$BUILD/configure.log"; broken "configure failed"
fi
if ! cmake --build "$BUILD" --target vsu_win32_tests -j"$JOBS" >"$BUILD/build.log" 2>&1; then
  grep -E -A3 'error|Error' "$BUILD/build.log" | head -60; broken "cross-build failed"
fi
[ -s "$BUILD/win32-tests.txt" ] || broken "no list of test programs ($BUILD/win32-tests.txt)"
if grep -q '^left-out ' "$BUILD/win32-tests.txt"; then
  echo "--- left out of the Windows run (POSIX only):"
  sed -n 's/^left-out /  /p' "$BUILD/win32-tests.txt"
fi

echo "--- Wine"
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
export WINEPREFIX="$BUILD/wineprefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe="
export VSU_SHARED_DIR="$SHARED"
trap 'wineserver -k 2>/dev/null' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  start=$(date +%s)
  wineboot -i >"$BUILD/wineboot.log" 2>&1
  wineserver -w
  echo "Wine prefix made in $(( $(date +%s) - start )) s"
fi
wineserver -p 60  # keep the server between the programs

LOGS="$BUILD/wine-units-logs"
rm -rf "$LOGS"
mkdir -p "$LOGS"
programs=0
while read -r kind exe; do
  [ "$kind" = program ] || continue
  name="$(basename "$exe" .exe)"
  if [ -n "${VSU_WIN32_TESTS:-}" ] && ! grep -qw -- "$name" <<<"$VSU_WIN32_TESTS"; then continue; fi
  programs=$((programs + 1))
  log="$LOGS/$name.log"
  timeout "$LIMIT_SECONDS" wine "$exe" --gtest_color=no "$@" >"$log" 2>&1
  rc=$?
  sed -i 's/\r$//' "$log"  # the programs write CR LF
  p=$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\..*/\1/p' "$log" | tail -1)
  f=$(sed -nE 's/^\[  FAILED  \] ([0-9]+) tests?, listed below:.*/\1/p' "$log" | tail -1)
  s=$(sed -nE 's/^\[  SKIPPED \] ([0-9]+) tests?, listed below:.*/\1/p' "$log" | tail -1)
  if ! grep -qE '^\[==========\] [0-9]+ tests? from [0-9]+ test suites? ran\.' "$log"; then
    [ "$rc" = 124 ] && why="did not end within $LIMIT_SECONDS s" || why="ended (exit code $rc) without its summary"
    echo "FAIL $name: $why; last lines of $log:"
    tail -25 "$log" | sed 's/^/    /'
    PASSED=$((PASSED + ${p:-0})); FAILED=$((FAILED + 1))
    continue
  fi
  p=${p:-0}; f=${f:-0}; s=${s:-0}
  PASSED=$((PASSED + p)); FAILED=$((FAILED + f)); SKIPPED=$((SKIPPED + s))
  if [ "$f" != 0 ]; then
    echo "FAIL $name: $f failed, $p passed; failures:"
    grep -E '^\[  FAILED  \] [A-Za-z_0-9/.]+' "$log" | grep -vE 'listed below|\([0-9]+ ms\)$' | sed 's/^/    /'
    grep -E -A8 ': Failure$' "$log" | head -100 | sed 's/^/    /'
  elif [ "$rc" != 0 ]; then
    echo "FAIL $name: exit code $rc although no test failed"; FAILED=$((FAILED + 1))
  else
    if [ "$s" = 0 ]; then echo "PASS $name: $p passed"; else echo "PASS $name: $p passed, $s skipped"; fi
  fi
  [ "$s" = 0 ] || grep -E '^\[  SKIPPED \] [A-Za-z_0-9/.]+' "$log" | grep -vE 'listed below|\([0-9]+ ms\)$' |
    sed 's/^/    skipped: /'
done <"$BUILD/win32-tests.txt"
[ "$programs" != 0 ] || broken "no test program ran"
finish
