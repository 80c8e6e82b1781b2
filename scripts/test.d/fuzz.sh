#!/usr/bin/env bash
# Test stage "fuzz": brief libFuzzer runs of every target in fuzz/ (one per
# parser of outside input), built with clang in build-fuzz/. Each target
# runs with a fixed seed and a time budget from a seed corpus made by its
# recipe below (cut from the fixtures in VSU_SHARED_DIR, or written here).
# A target in fuzz/ that the list below does not name fails the stage, so
# that a new target cannot go unrun.
#
# Time budget per target, in seconds: FUZZ_SECONDS for every target, else
# per group FUZZ_JET_SECONDS (20), FUZZ_PARSERS_SECONDS (15),
# FUZZ_ZIP_SECONDS (20). FUZZ_ONLY="t1 t2" runs only those targets.
# Prints "PASS target" or "FAIL target: why" per target; last line:
# "fuzz: N passed, N failed".
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$ROOT"
BUILD=build-fuzz
SHARED="${VSU_SHARED_DIR:-$(cd "$ROOT/.." && pwd)/shared}"
JET="$SHARED/fixtures/jet"
ZIP="$SHARED/fixtures/zip"
JOBS="$(nproc)"

# name                       group    libFuzzer options besides -seed, -max_total_time
TARGETS="
jet_image_fuzz               jet      -timeout=10 -max_len=340000 -rss_limit_mb=2048
jet_tdef_row_fuzz            jet      -timeout=10 -max_len=8400
jet_index_fuzz               jet      -timeout=10 -max_len=330000 -rss_limit_mb=2048
jet_page_edit_fuzz           jet      -timeout=10 -max_len=4200
jet_properties_fuzz          jet      -timeout=10 -max_len=8192
platform_profile_fuzz        parsers  -rss_limit_mb=1024 -max_len=4096
platform_command_line_fuzz   parsers  -rss_limit_mb=1024 -max_len=4096
sql_parser_fuzz              parsers  -rss_limit_mb=1024 -max_len=4096
connection_string_fuzz       parsers  -rss_limit_mb=1024 -max_len=4096
zip_directory_fuzz           zip      -rss_limit_mb=2048 -max_len=70000
zip_unshrink_fuzz            zip      -rss_limit_mb=2048 -max_len=70000
zip_unreduce_fuzz            zip      -rss_limit_mb=2048 -max_len=70000
zip_explode_fuzz             zip      -rss_limit_mb=2048 -max_len=70000
zip_inflate_fuzz             zip      -rss_limit_mb=2048 -max_len=70000
"

# --- Seed corpora: seeds_<target> CORPUS_DIR (none: the target starts empty).

seeds_jet_image_fuzz() {
  local f
  for f in jackcess__adox_jet4.mdb jackcess__emptyJet4.mdb jackcessencrypt__db-enc.mdb \
           jackcess__delColTestV2000.mdb mdbreader__V2000_with-password.mdb; do
    [ -e "$JET/$f" ] && cp "$JET/$f" "$1/$f"
  done
  return 0
}

# 2-byte length 4096, a table definition page, then bytes of a data page.
seeds_jet_tdef_row_fuzz() {
  local f i=0
  for f in jackcess__delColTestV2000.mdb jackcess__fixedNumericTestV2000.mdb jackcess__test2V2000.mdb; do
    [ -e "$JET/$f" ] || continue
    { printf '\x00\x10'; dd if="$JET/$f" bs=4096 skip=2 count=1 status=none;
      dd if="$JET/$f" bs=4096 skip=1 count=1 status=none | tail -c 200; } > "$1/seed$i"
    i=$((i + 1))
  done
}

# 4-byte root page number, then pages 1.. of a fixture (the target puts them
# behind a synthetic header, keeping their numbers).
seeds_jet_index_fuzz() {
  local file root pages
  while read -r file root pages; do
    [ -e "$JET/$file" ] || continue
    { printf "\\x$(printf %02x "$root")\\x00\\x00\\x00"; dd if="$JET/$file" bs=4096 skip=1 count="$pages" status=none; } \
      > "$1/$file"
  done <<'EOF'
jackcess__compIndexTestV2000.mdb 29 34
jackcess__testUnicodeCompV2003.mdb 57 71
EOF
}

# A data page with rows or a usage-map holder page, then edit operations.
seeds_jet_page_edit_fuzz() {
  local file page i=0
  while read -r file page; do
    [ -e "$JET/$file" ] || continue
    { dd if="$JET/$file" bs=4096 skip="$page" count=1 status=none; printf '\x01\x10\x00\x01\x02\x40\x01\x20'; } \
      > "$1/seed$i"
    i=$((i + 1))
  done <<'EOF'
jackcess__delTestV2000.mdb 1
jackcess__delTestV2000.mdb 25
jackcess__overflowTestV2000.mdb 1
EOF
}

seeds_platform_profile_fuzz() {
  printf '\x08\x07OpenItemloadInt[OpenItem]\r\nloadInt=73\r\n' > "$1/open-item"
  printf '\x0b\x0dVorNex_LoadAssUpDateTime; note\r\n[vornex_load]\r\nassupdatetime = "2026-01-02"\r\n[Other]\nx=1' > "$1/assistant-date"
}

seeds_platform_command_line_fuzz() {
  printf 'VornexSysUp.exe V4Soft "a b" "" c' > "$1/quoted"
  printf '"C:\\Program Files\\x.exe"\t\x01V4Data\x20\x20""""d' > "$1/separators"
}

# Properties blobs: the name pool, a table block with a rule, a column
# block with a default, Required, AllowZeroLength, a rule and its text.
seeds_jet_properties_fuzz() {
  python3 - "$1" <<'EOF'
import struct, sys
def u16(t): return t.encode("utf-16-le")
def chunk(kind, body): return struct.pack("<IH", len(body) + 6, kind) + body
names = ["DefaultValue", "Required", "AllowZeroLength", "ValidationRule", "ValidationText"]
pool = chunk(0x80, b"".join(struct.pack("<H", len(u16(n))) + u16(n) for n in names))
def block(kind, name, entries):
    body = struct.pack("<IH", 6 + len(u16(name)), len(u16(name))) + u16(name)
    for typ, idx, val in entries:
        body += struct.pack("<HBBHH", 8 + len(val), 0, typ, idx, len(val)) + val
    return chunk(kind, body)
table = block(0x00, "", [(10, 3, u16("[Qty]>0 Or [Name] Is Null")), (10, 4, u16("table rule"))])
qty = block(0x01, "Qty", [(10, 0, u16("=Now()")), (1, 1, b"\x01"), (1, 2, b"\x00"),
                          (10, 3, u16("Between 1 And 9")), (10, 4, u16("1 to 9"))])
name = block(0x01, "Name", [(10, 0, u16('"x"')), (10, 3, u16('Like "A*" Or In ("b", "c")'))])
for i, blob in enumerate([b"MR2\0" + pool + table + qty + name, b"MR2\0" + pool + qty]):
    open(f"{sys.argv[1]}/blob{i}", "wb").write(blob)
EOF
}

seeds_sql_parser_fuzz() {
  printf 'select * from systemFiles order by autoId\r\n' > "$1/ordered"
  printf "select * from PingpaiList where tablename='a''b' and not [x y] is null" > "$1/where"
  printf 'select * into [MS Access;PWD=p;DATABASE=C:\\a.mdb;].T from T' > "$1/into"
  printf '>0 And Not Between 1 And #1/2/2000# Or Like "A*" Or In ("x", 2) Or <=Date()' > "$1/rule"
}

seeds_connection_string_fuzz() {
  printf 'Provider=Microsoft.Jet.OLEDB.4.0;User ID=admin;Data Source=localup.dat;Mode=ReadWrite;Persist Security Info=False;Jet OLEDB:Database Password="x;y"' > "$1/local"
  printf "Provider=Microsoft.Jet.OLEDB.4.0;Extended Properties=\"\";Jet OLEDB:Don't Copy Locale on Compact=False" > "$1/web"
}

# Every fixture archive under 70 KB: real layouts, damage and all.
seeds_zip_directory_fuzz() {
  local f
  for f in "$ZIP"/*; do
    [ -f "$f" ] || continue
    [ "$(stat -c %s "$f")" -lt 70000 ] && cp "$f" "$1/"
  done
  return 0
}

# The fixtures' entries of the decoder's method (a few made deflate streams
# for inflate), in the target's input format.
zip_decoder_seeds() { python3 fuzz/zip_decoder_seeds.py "$1" "$ZIP" "$2" || true; }
seeds_zip_unshrink_fuzz() { zip_decoder_seeds zip_unshrink_fuzz "$1"; }
seeds_zip_unreduce_fuzz() { zip_decoder_seeds zip_unreduce_fuzz "$1"; }
seeds_zip_explode_fuzz() { zip_decoder_seeds zip_explode_fuzz "$1"; }
seeds_zip_inflate_fuzz() { zip_decoder_seeds zip_inflate_fuzz "$1"; }

# --- Runner

seconds_for() {
  case "$1" in
    jet) echo "${FUZZ_SECONDS:-${FUZZ_JET_SECONDS:-20}}" ;;
    parsers) echo "${FUZZ_SECONDS:-${FUZZ_PARSERS_SECONDS:-15}}" ;;
    zip) echo "${FUZZ_SECONDS:-${FUZZ_ZIP_SECONDS:-20}}" ;;
  esac
}

PASSED=0
FAILED=0
pass() { echo "PASS $1"; PASSED=$((PASSED + 1)); }
fail() { echo "FAIL $1: $2"; FAILED=$((FAILED + 1)); }
finish() { echo "fuzz: $PASSED passed, $FAILED failed"; [ "$FAILED" = 0 ]; exit $?; }

listed="$(awk 'NF {print $1}' <<<"$TARGETS")"
for f in fuzz/*_fuzz.cpp; do
  [ -e "$f" ] || continue
  t="$(basename "$f" .cpp)"
  grep -qx "$t" <<<"$listed" || fail "$t" "not in the fuzz stage's target list (scripts/test.d/fuzz.sh)"
done

mkdir -p "$BUILD"
if ! CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVSU_FUZZ=ON -DVSU_TESTS=OFF -DVSU_SHARED_DIR="$SHARED" >"$BUILD/configure.log" 2>&1; then
  cat "$BUILD/configure.log"
  fail configure "cmake failed"
  finish
fi

while read -r t group opts; do
  [ -n "$t" ] || continue
  if [ -n "${FUZZ_ONLY:-}" ] && ! grep -qw -- "$t" <<<"$FUZZ_ONLY"; then continue; fi
  echo "--- $t"
  if [ ! -e "fuzz/$t.cpp" ]; then fail "$t" "listed, but fuzz/$t.cpp does not exist"; continue; fi
  if ! cmake --build "$BUILD" --target "$t" -j"$JOBS" >"$BUILD/$t.build.log" 2>&1; then
    tail -30 "$BUILD/$t.build.log"; fail "$t" "build failed"; continue
  fi
  corpus="$BUILD/corpus-$t"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  if declare -F "seeds_$t" >/dev/null; then "seeds_$t" "$corpus"; fi
  # shellcheck disable=SC2086  # the options are words
  if "$BUILD/fuzz/$t" -seed=1 -max_total_time="$(seconds_for "$group")" $opts "$corpus" \
       >"$BUILD/$t.run.log" 2>&1; then
    grep -E '^#[0-9]+.*DONE' "$BUILD/$t.run.log" | tail -1
    pass "$t"
  else
    tail -40 "$BUILD/$t.run.log"; fail "$t" "libFuzzer found a fault (log: $BUILD/$t.run.log)"
  fi
done <<<"$TARGETS"
finish
