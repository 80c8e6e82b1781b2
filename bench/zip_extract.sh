#!/usr/bin/env bash
# Extraction speed of vsu-zip against unzip, 7z and bsdtar on two large
# deflate archives made here, deterministically, with Info-ZIP's zip:
#   mixed.zip  about 2,000 files of mixed kinds and sizes (text, records,
#              incompressible binary, sparse), in 40 folders;
#   single.zip one 500 MB file (text-like, with incompressible stretches).
# Each tool extracts each archive into an emptied folder (hyperfine, one
# warm-up and RUNS timed runs); the medians are printed with the ratio of
# each peer's time to ours (above 1: we are faster).
#
# Usage: bench/zip_extract.sh [BUILD_DIR]   (default: build)
#   env: VSU_ZIP=path to vsu-zip, RUNS=5, BIG_MB=500, KEEP=1 keeps the
#        generated archives between runs (they are reused when present).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
VSU_ZIP="${VSU_ZIP:-$BUILD/tools/vsu-zip/vsu-zip}"
RUNS="${RUNS:-5}"
BIG_MB="${BIG_MB:-500}"
WORK="$BUILD/bench-zip"

for tool in zip unzip 7z bsdtar hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "zip_extract: missing tool '$tool'" >&2; exit 2; }
done
[ -x "$VSU_ZIP" ] || { echo "zip_extract: no vsu-zip at $VSU_ZIP (build the vsu-zip target)" >&2; exit 2; }
mkdir -p "$WORK"

# ---- Inputs (deterministic: fixed seeds, fixed times, no extra attributes) ----
make_inputs() {
  local src="$WORK/src"
  rm -rf "$src" && mkdir -p "$src/mixed" "$src/single"
  python3 - "$src" "$BIG_MB" <<'PY'
import os, random, sys
src, big_mb = sys.argv[1], int(sys.argv[2])
rng = random.Random(20261213)
words = [w.encode() for w in (
    "update package brand product price quotation inventory table record field value "
    "data install version folder archive entry name size date time code 升级 数据 品牌 "
    "产品 价格 报价 库存 表 记录 the of and to in is for on with as by at from").split()]
def text(n):
    out = bytearray()
    while len(out) < n:
        line = b" ".join(rng.choice(words) for _ in range(rng.randint(4, 14)))
        out += line + (b"\r\n" if rng.random() < 0.5 else b"\n")
    return bytes(out[:n])
def records(n):
    out = bytearray()
    i = rng.randint(0, 10**6)
    while len(out) < n:
        i += rng.randint(1, 9)
        out += b"%d,%s,%d.%02d,%s\r\n" % (i, rng.choice(words), rng.randint(0, 99999),
                                          rng.randint(0, 99), rng.choice(words))
    return bytes(out[:n])
def binary(n): return rng.randbytes(n)
def sparse(n):
    b = bytearray(n)
    for _ in range(n // 4096 + 1):
        p = rng.randrange(n) if n else 0
        b[p:p + 64] = rng.randbytes(min(64, n - p))
    return bytes(b)
kinds = [(text, 45), (records, 25), (binary, 15), (sparse, 5), (lambda n: text(n // 2) + binary(n - n // 2), 10)]
choices = [k for k, w in kinds for _ in range(w)]
for i in range(2000):
    d = os.path.join(src, "mixed", "dir%02d" % (i % 40))
    os.makedirs(d, exist_ok=True)
    size = int(10 ** rng.uniform(2.3, 6.4))  # ~200 B .. ~2.5 MB, log-uniform
    with open(os.path.join(d, "file%04d.dat" % i), "wb") as f:
        f.write(rng.choice(choices)(size))
# The single large file: a 4 MiB text pool, written in 1 MiB pieces taken at
# random offsets (so repeats lie beyond the 32 KiB window), every eighth
# piece incompressible.
pool = text(4 << 20) + text(1 << 20)
with open(os.path.join(src, "single", "big.dat"), "wb") as f:
    for piece in range(big_mb):
        if piece % 8 == 7:
            f.write(rng.randbytes(1 << 20))
        else:
            o = rng.randrange(4 << 20)
            f.write(pool[o:o + (1 << 20)])
PY
  find "$src" -exec touch -h -d '2024-01-02 03:04:05' {} +
  rm -f "$WORK/mixed.zip" "$WORK/single.zip"
  (cd "$src/mixed" && zip -q -X -r -6 "$WORK/mixed.zip" .)
  (cd "$src/single" && zip -q -X -6 "$WORK/single.zip" big.dat)
  rm -rf "$src"
}

if [ ! -s "$WORK/mixed.zip" ] || [ ! -s "$WORK/single.zip" ] || [ -z "${KEEP:-}" ]; then
  echo "zip_extract: making the archives in $WORK ..."
  make_inputs
fi
ls -l "$WORK/mixed.zip" "$WORK/single.zip"

# ---- Timing ----------------------------------------------------------------
OUT="$WORK/out"
declare -A CMDS=(
  [vsu-zip]="'$VSU_ZIP' extract ARCH '$OUT' >/dev/null"
  [unzip]="unzip -qq -o ARCH -d '$OUT'"
  [7z]="7z x -y -bd -bso0 -bsp0 '-o$OUT' ARCH"
  [bsdtar]="mkdir -p '$OUT' && bsdtar -xf ARCH -C '$OUT'"
)
ORDER=(vsu-zip unzip 7z bsdtar)

for archive in mixed single; do
  arch="$WORK/$archive.zip"
  args=()
  for t in "${ORDER[@]}"; do args+=(--command-name "$t" "${CMDS[$t]//ARCH/\'$arch\'}"); done
  # Correctness first: our output must equal unzip's.
  rm -rf "$OUT" "$OUT.ref" && mkdir -p "$OUT.ref"
  "$VSU_ZIP" extract "$arch" "$OUT" >/dev/null
  unzip -qq -o "$arch" -d "$OUT.ref"
  diff -r -q "$OUT" "$OUT.ref" >/dev/null || { echo "zip_extract: vsu-zip output differs from unzip's on $archive.zip" >&2; exit 1; }
  rm -rf "$OUT.ref"
  hyperfine --style basic --warmup 1 --runs "$RUNS" --prepare "rm -rf '$OUT'" \
    --export-json "$WORK/$archive.json" "${args[@]}" >/dev/null
done
rm -rf "$OUT"

python3 - "$WORK" <<'PY'
import json, os, statistics, sys, zipfile
work = sys.argv[1]
print()
print("Wall-clock medians, and CPU time (user + system, mean) which is steadier on a busy machine.")
print("%-7s %-8s %9s %7s %8s   %s" % ("archive", "tool", "median s", "MB/s", "cpu s",
                                       "peer/ours: wall  cpu"))
for archive in ("mixed", "single"):
    res = json.load(open(os.path.join(work, archive + ".json")))["results"]
    wall = {r["command"]: statistics.median(r["times"]) for r in res}
    cpu = {r["command"]: r["user"] + r["system"] for r in res}
    with zipfile.ZipFile(os.path.join(work, archive + ".zip")) as z:
        size_mb = sum(i.file_size for i in z.infolist()) / 1e6
    for tool in ("vsu-zip", "unzip", "7z", "bsdtar"):
        ratio = "" if tool == "vsu-zip" else "%15.2f %5.2f" % (wall[tool] / wall["vsu-zip"],
                                                              cpu[tool] / cpu["vsu-zip"])
        print("%-7s %-8s %9.3f %7.0f %8.3f   %s" % (archive, tool, wall[tool], size_mb / wall[tool],
                                                  cpu[tool], ratio))
PY
