#!/usr/bin/env bash
# Brief libFuzzer runs of the ZIP component's targets (fuzz/zip_*_fuzz.cpp,
# declared in fuzz/zip.cmake), built with clang in build-fuzz-zip, each with
# a fixed seed and time budget. The directory target starts from the small
# fixture archives; the decoder targets from what they find in their corpus
# folder (empty by default).
# Last line: "fuzz-zip: N passed, N failed".
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$ROOT"
BUILD=build-fuzz-zip
SHARED="${VSU_SHARED_DIR:-$(cd "$ROOT/.." && pwd)/shared}"
FIX="$SHARED/fixtures/zip"
SECONDS_PER_TARGET="${FUZZ_ZIP_SECONDS:-20}"

targets=()
for f in fuzz/zip_*_fuzz.cpp; do
  [ -e "$f" ] && targets+=("$(basename "$f" .cpp)")
done
if [ "${#targets[@]}" = 0 ]; then echo "fuzz-zip: 0 passed, 0 failed"; exit 0; fi

if ! CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVSU_FUZZ=ON -DVSU_TESTS=OFF -DVSU_SHARED_DIR="$SHARED" >"$BUILD.configure.log" 2>&1; then
  cat "$BUILD.configure.log"
  echo "fuzz-zip: 0 passed, ${#targets[@]} failed"
  exit 1
fi

passed=0
failed=0
for t in "${targets[@]}"; do
  echo "--- $t"
  if ! cmake --build "$BUILD" --target "$t" -j"$(nproc)" >"$BUILD.$t.build.log" 2>&1; then
    tail -30 "$BUILD.$t.build.log"
    failed=$((failed + 1))
    continue
  fi
  corpus="$BUILD/corpus-$t"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  opts=(-rss_limit_mb=2048)
  case "$t" in
    zip_directory_fuzz)
      # Every fixture archive under 70 KB: real layouts, damage and all.
      for f in "$FIX"/*; do
        [ -f "$f" ] || continue
        [ "$(stat -c %s "$f")" -lt 70000 ] && cp "$f" "$corpus/"
      done
      opts+=(-max_len=70000)
      ;;
    zip_unshrink_fuzz|zip_unreduce_fuzz|zip_explode_fuzz|zip_inflate_fuzz)
      # The fixtures' entries of the decoder's method (a few made deflate
      # streams for inflate), in the target's input format.
      python3 fuzz/zip_decoder_seeds.py "$t" "$FIX" "$corpus" || true
      opts+=(-max_len=70000)
      ;;
  esac
  if "$BUILD/fuzz/$t" -seed=1 -max_total_time="$SECONDS_PER_TARGET" "${opts[@]}" "$corpus" >"$BUILD.$t.log" 2>&1; then
    tail -1 "$BUILD.$t.log"
    passed=$((passed + 1))
  else
    tail -40 "$BUILD.$t.log"
    failed=$((failed + 1))
  fi
done
echo "fuzz-zip: $passed passed, $failed failed"
[ "$failed" = 0 ]
