#!/usr/bin/env bash
# Brief libFuzzer runs of the small text parsers: settings files and command
# lines (platform), statements and connection strings (jet, db). Built with
# clang in build-fuzz-parsers, each with a fixed seed and time budget.
# Last line: "fuzz-parsers: N passed, N failed".
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$ROOT"
BUILD=build-fuzz-parsers
SECONDS_PER_TARGET="${FUZZ_PARSERS_SECONDS:-15}"
targets=(platform_profile_fuzz platform_command_line_fuzz sql_parser_fuzz connection_string_fuzz)

if ! CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVSU_FUZZ=ON -DVSU_TESTS=OFF >"$BUILD.configure.log" 2>&1; then
  cat "$BUILD.configure.log"
  echo "fuzz-parsers: 0 passed, ${#targets[@]} failed"
  exit 1
fi

passed=0
failed=0
for t in "${targets[@]}"; do
  echo "--- $t"
  if ! cmake --build "$BUILD" --target "$t" -j"$(nproc)" >"$BUILD.$t.build.log" 2>&1; then
    tail -30 "$BUILD.$t.build.log"; failed=$((failed + 1)); continue
  fi
  corpus="$BUILD/corpus-$t"
  rm -rf "$corpus"; mkdir -p "$corpus"
  if [ "$t" = platform_profile_fuzz ]; then
    printf '\x08\x07OpenItemloadInt[OpenItem]\r\nloadInt=73\r\n' > "$corpus/open-item"
    printf '\x0b\x0dVorNex_LoadAssUpDateTime; note\r\n[vornex_load]\r\nassupdatetime = "2026-01-02"\r\n[Other]\nx=1' > "$corpus/assistant-date"
  elif [ "$t" = sql_parser_fuzz ]; then
    printf 'select * from systemFiles order by autoId\r\n' > "$corpus/ordered"
    printf "select * from PingpaiList where tablename='a''b' and not [x y] is null" > "$corpus/where"
    printf 'select * into [MS Access;PWD=p;DATABASE=C:\\a.mdb;].T from T' > "$corpus/into"
  elif [ "$t" = connection_string_fuzz ]; then
    printf 'Provider=Microsoft.Jet.OLEDB.4.0;User ID=admin;Data Source=localup.dat;Mode=ReadWrite;Persist Security Info=False;Jet OLEDB:Database Password="x;y"' > "$corpus/local"
    printf "Provider=Microsoft.Jet.OLEDB.4.0;Extended Properties=\"\";Jet OLEDB:Don't Copy Locale on Compact=False" > "$corpus/web"
  else
    printf 'VornexSysUp.exe V4Soft "a b" "" c' > "$corpus/quoted"
    printf '"C:\\Program Files\\x.exe"\t\x01V4Data\x20\x20""""d' > "$corpus/separators"
  fi
  if "$BUILD/fuzz/$t" -seed=1 -max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=1024 -max_len=4096 \
       "$corpus" >"$BUILD.$t.run.log" 2>&1; then
    passed=$((passed + 1)); tail -1 "$BUILD.$t.run.log"
  else
    tail -40 "$BUILD.$t.run.log"; failed=$((failed + 1))
  fi
done
echo "fuzz-parsers: $passed passed, $failed failed"
[ "$failed" = 0 ]
