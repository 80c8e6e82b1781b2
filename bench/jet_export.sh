#!/usr/bin/env bash
# Export speed and memory of `vsu-jet export` against mdbtools' mdb-export
# on the 100,000-row benchmark database (fixtures/jet-large/inventory_100k.mdb:
# stock_in 100,000 rows with memo-heavy text, products 20,000, settings 10).
#
# One "run" of a tool exports every table of the file to /dev/null, one
# process per table, as a user would. Each tool gets a warm-up run, then
# RUNS timed runs, alternating between the tools so both see the same
# machine load; the medians of the wall times are printed with their ratio
# (mdb-export / vsu-jet: above 1 means we are faster). The peak resident
# memory of each tool on each table comes from /usr/bin/time -v (median
# over the runs): it must not grow with the table, so stock_in (100,000
# rows) should need about what settings (10 rows) needs.
#
# Usage: bench/jet_export.sh [BUILD_DIR]   (default: build)
#   env: VSU_JET=path to vsu-jet, RUNS=5, VSU_SHARED_DIR=folder of fixtures/
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
VSU_JET="${VSU_JET:-$BUILD/tools/vsu-jet/vsu-jet}"
RUNS="${RUNS:-5}"
SHARED="${VSU_SHARED_DIR:-$(cd "$ROOT/.." && pwd)/shared}"
DB="$SHARED/fixtures/jet-large/inventory_100k.mdb"

for tool in mdb-export mdb-tables python3; do
  command -v "$tool" >/dev/null || { echo "jet_export: missing tool '$tool'" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "jet_export: /usr/bin/time (package time) is needed" >&2; exit 2; }
[ -x "$VSU_JET" ] || { echo "jet_export: no vsu-jet at $VSU_JET (build the vsu-jet target)" >&2; exit 2; }
[ -r "$DB" ] || { echo "jet_export: no benchmark database at $DB" >&2; exit 2; }

TABLES=()
while IFS= read -r t; do [ -n "$t" ] && TABLES+=("$t"); done < <(mdb-tables -1 "$DB")
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# Same content first: our CSV and mdb-export's differ only in their
# documented conventions, so compare row counts here (values are compared
# cell by cell in tests/jet/fixtures_mdbexport_test.cpp).
for t in "${TABLES[@]}"; do
  ours=$("$VSU_JET" export "$DB" "$t" | python3 -c 'import csv,sys; print(sum(1 for _ in csv.reader(sys.stdin)) - 1)')
  theirs=$(mdb-export "$DB" "$t" | python3 -c 'import csv,sys; print(sum(1 for _ in csv.reader(sys.stdin)) - 1)')
  if [ "$ours" != "$theirs" ]; then
    echo "jet_export: table $t: $ours rows from vsu-jet, $theirs from mdb-export" >&2
    exit 1
  fi
done

# run TOOL RUN_INDEX: exports every table, records per-table time and RSS.
run() {
  local tool="$1" i="$2" t
  for t in "${TABLES[@]}"; do
    if [ "$tool" = vsu-jet ]; then
      /usr/bin/time -v -o "$WORK/$tool.$i.$t.time" "$VSU_JET" export "$DB" "$t" >/dev/null
    else
      /usr/bin/time -v -o "$WORK/$tool.$i.$t.time" mdb-export "$DB" "$t" >/dev/null
    fi
  done
}

cat "$DB" >/dev/null  # file in the page cache for both tools
run vsu-jet warm
run mdb-export warm
for i in $(seq 1 "$RUNS"); do
  run vsu-jet "$i"
  run mdb-export "$i"
done

python3 - "$WORK" "$RUNS" "${TABLES[@]}" <<'PY'
import re, statistics, sys
work, runs, tables = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
def parse(path):
    text = open(path).read()
    m = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)", text)
    secs = (int(m.group(1) or 0) * 60 + int(m.group(2))) * 60 + float(m.group(3))
    user = float(re.search(r"User time \(seconds\): ([\d.]+)", text).group(1))
    sys_ = float(re.search(r"System time \(seconds\): ([\d.]+)", text).group(1))
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1))
    return secs, user + sys_, rss
res = {}
for tool in ("vsu-jet", "mdb-export"):
    for t in tables:
        rows = [parse(f"{work}/{tool}.{i}.{t}.time") for i in range(1, runs + 1)]
        res[tool, t] = rows
print(f"jet_export: {runs} runs per tool, medians")
print(f"{'table':<10} {'vsu-jet s':>10} {'mdb-export s':>13} {'ratio':>7} {'vsu-jet RSS':>12} {'mdb-export RSS':>15}")
for t in tables:
    a = statistics.median(r[0] for r in res["vsu-jet", t])
    b = statistics.median(r[0] for r in res["mdb-export", t])
    ra = statistics.median(r[2] for r in res["vsu-jet", t])
    rb = statistics.median(r[2] for r in res["mdb-export", t])
    print(f"{t:<10} {a:>10.3f} {b:>13.3f} {b / a if a else float('inf'):>6.2f}x {ra:>9} KB {rb:>12} KB")
tot = lambda tool, k: statistics.median(sum(res[tool, t][i][k] for t in tables) for i in range(runs))
a, b = tot("vsu-jet", 0), tot("mdb-export", 0)
ca, cb = tot("vsu-jet", 1), tot("mdb-export", 1)
print(f"all tables: vsu-jet {a:.3f} s, mdb-export {b:.3f} s wall: mdb-export/vsu-jet = {b / a:.2f}x")
print(f"all tables: vsu-jet {ca:.3f} s, mdb-export {cb:.3f} s CPU (user+sys): ratio {cb / ca:.2f}x")
PY
