#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the console program VornexSysUp
# and runs one update on a demo application directory that this script
# makes itself:
#
#   bash scripts/demo.sh [KEYWORD [ARG2 ARG3 ARG4]]     (default: V4Soft)
#
# The demo directory (build-demo/demo-app, or $VSU_DEMO_DIR) holds the program,
# vornexSet.ini (code page 936, CR LF), data/proinfo.Dll, an empty update/
# folder and a stand-in vornexmain.exe that records how it was restarted.
# Each subsystem adds its demo content with a script in scripts/demo.d/
# (called with the demo directory as its argument). Message boxes are
# answered from standard input (here: OK to everything); the run ends with
# the record of the restart. Set VSU_SKIP_SETUP=1 to skip the apt step.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"

if [ "${VSU_SKIP_SETUP:-0}" != 1 ]; then
  bash scripts/setup-debian.sh
fi

BUILD="$ROOT/build-demo"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target VornexSysUp -j"$(nproc)" >/dev/null

DEMO="${VSU_DEMO_DIR:-$BUILD/demo-app}"
rm -rf "$DEMO"
mkdir -p "$DEMO/data" "$DEMO/update"
cp "$BUILD/src/frontend/console/VornexSysUp" "$DEMO/"

# Settings: [OpenItem] loadInt stays off (automatic start); a comment in
# Chinese shows the file's code page.
printf '; %s\r\n[OpenItem]\r\nloadInt=0\r\n' "澜拓升级程序设置" | iconv -f UTF-8 -t CP936 > "$DEMO/vornexSet.ini"

# The brand list the window opens at start-up.
printf 'brand list placeholder\n' > "$DEMO/data/proinfo.Dll"

# The main application: records its arguments and working directory.
cat > "$DEMO/vornexmain.exe" <<'STUB'
#!/bin/sh
d="$(dirname "$0")"
{ echo "restarted in: $(pwd)"; n=0; for a in "$@"; do n=$((n+1)); echo "argument $n: [$a]"; done; } > "$d/restart.tmp"
mv "$d/restart.tmp" "$d/restart.txt"
STUB
chmod +x "$DEMO/vornexmain.exe"

for step in scripts/demo.d/*.sh; do
  [ -e "$step" ] || continue
  bash "$step" "$DEMO"
done

if [ "$#" -eq 0 ]; then set -- V4Soft; fi
echo "=== $DEMO: VornexSysUp $*"
cd "$DEMO"
set +e
yes ok 2>/dev/null | head -n 100 | ./VornexSysUp "$@"
rc=${PIPESTATUS[2]}
set -e
echo "=== exit code $rc"
for _ in $(seq 1 100); do [ -e restart.txt ] && break; sleep 0.05; done
if [ -e restart.txt ]; then
  echo "=== vornexmain.exe was restarted:"
  cat restart.txt
else
  echo "=== vornexmain.exe was not restarted"
fi
exit "$rc"
