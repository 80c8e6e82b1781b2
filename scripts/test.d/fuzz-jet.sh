#!/usr/bin/env bash
# Brief libFuzzer runs of the Jet engine targets (fuzz/jet_*_fuzz.cpp),
# built with clang in build-fuzz-jet, each with a fixed seed and a seed
# corpus cut from the Jet 4 fixtures. Last line: "fuzz-jet: N passed, N failed".
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$ROOT"
BUILD=build-fuzz-jet
SHARED="${VSU_SHARED_DIR:-$(cd "$ROOT/.." && pwd)/shared}"
FIX="$SHARED/fixtures/jet"
SECONDS_PER_TARGET="${FUZZ_JET_SECONDS:-20}"

targets=()
for f in fuzz/jet_*_fuzz.cpp; do
  [ -e "$f" ] && targets+=("$(basename "$f" .cpp)")
done
if [ "${#targets[@]}" = 0 ]; then echo "fuzz-jet: 0 passed, 0 failed"; exit 0; fi

mkdir -p "$BUILD"
if ! CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVSU_FUZZ=ON -DVSU_TESTS=OFF -DVSU_SHARED_DIR="$SHARED" >"$BUILD/fuzz-jet.configure.log" 2>&1; then
  cat "$BUILD/fuzz-jet.configure.log"
  echo "fuzz-jet: 0 passed, ${#targets[@]} failed"
  exit 1
fi

passed=0
failed=0
for t in "${targets[@]}"; do
  echo "--- $t"
  if ! cmake --build "$BUILD" --target "$t" -j"$(nproc)" >"$BUILD/$t.build.log" 2>&1; then
    tail -30 "$BUILD/$t.build.log"
    failed=$((failed + 1))
    continue
  fi
  corpus="$BUILD/corpus-$t"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  case "$t" in
    jet_image_fuzz)
      for f in jackcess__adox_jet4.mdb jackcess__emptyJet4.mdb jackcessencrypt__db-enc.mdb \
               jackcess__delColTestV2000.mdb mdbreader__V2000_with-password.mdb; do
        [ -e "$FIX/$f" ] && cp "$FIX/$f" "$corpus/$f"
      done
      opts=(-max_len=340000 -rss_limit_mb=2048)
      ;;
    jet_tdef_row_fuzz)
      # 2-byte length 4096, a table definition page, then bytes of a data page.
      i=0
      for f in jackcess__delColTestV2000.mdb jackcess__fixedNumericTestV2000.mdb jackcess__test2V2000.mdb; do
        [ -e "$FIX/$f" ] || continue
        { printf '\x00\x10'; dd if="$FIX/$f" bs=4096 skip=2 count=1 status=none;
          dd if="$FIX/$f" bs=4096 skip=1 count=1 status=none | tail -c 200; } > "$corpus/seed$i"
        i=$((i + 1))
      done
      opts=(-max_len=8400)
      ;;
    jet_index_fuzz)
      # 4-byte root page number, then pages 1.. of a fixture (the target puts
      # them behind a synthetic header, keeping their numbers).
      for seed_file in "jackcess__compIndexTestV2000.mdb 29 34" "jackcess__testUnicodeCompV2003.mdb 57 71"; do
        set -- $seed_file
        [ -e "$FIX/$1" ] || continue
        { printf "\\x$(printf %02x "$2")\\x00\\x00\\x00"; dd if="$FIX/$1" bs=4096 skip=1 count="$3" status=none; } \
          > "$corpus/$1"
      done
      opts=(-max_len=330000 -rss_limit_mb=2048)
      ;;
    jet_page_edit_fuzz)
      # A data page with rows and a usage-map holder page, then operations.
      i=0
      for seed_file in "jackcess__delTestV2000.mdb 1" "jackcess__delTestV2000.mdb 25" "jackcess__overflowTestV2000.mdb 1"; do
        set -- $seed_file
        [ -e "$FIX/$1" ] || continue
        { dd if="$FIX/$1" bs=4096 skip="$2" count=1 status=none; printf '\x01\x10\x00\x01\x02\x40\x01\x20'; } \
          > "$corpus/seed$i"
        i=$((i + 1))
      done
      opts=(-max_len=4200)
      ;;
    *)
      opts=()
      ;;
  esac
  if "$BUILD/fuzz/$t" -seed=1 -max_total_time="$SECONDS_PER_TARGET" -timeout=10 "${opts[@]}" "$corpus" \
       >"$BUILD/$t.run.log" 2>&1; then
    passed=$((passed + 1))
    grep -E '^#[0-9]+.*DONE' "$BUILD/$t.run.log" | tail -1
  else
    tail -40 "$BUILD/$t.run.log"
    failed=$((failed + 1))
  fi
done
echo "fuzz-jet: $passed passed, $failed failed"
[ "$failed" = 0 ]
