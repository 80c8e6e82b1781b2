#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test:
#   1. the native build and its unit and end-to-end tests (ctest),
#   2. the same suite under AddressSanitizer and UBSan,
#   3. the stages in scripts/test.d/ (Windows program under Wine, brief fuzzing, ...).
# Ends with one line "all: N passed, N failed"; exits non-zero when anything failed.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
JOBS="$(nproc)"

bash scripts/setup-debian.sh || { echo "set-up failed"; exit 1; }

PASSED=0
FAILED=0
FAILED_STAGES=()

# run_ctest NAME BUILD_DIR CMAKE_ARGS...
run_ctest() {
  local name="$1" dir="$2"; shift 2
  echo "=== $name: configure and build in $dir"
  if ! cmake -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"; FAILED=$((FAILED + 1)); FAILED_STAGES+=("$name (configure)"); return
  fi
  if ! cmake --build "$dir" -j"$JOBS" >"$dir.build.log" 2>&1; then
    tail -60 "$dir.build.log"; FAILED=$((FAILED + 1)); FAILED_STAGES+=("$name (build)"); return
  fi
  echo "=== $name: ctest"
  local log="$dir.ctest.log"
  (cd "$dir" && ctest --output-on-failure -j"$JOBS" --timeout 600) 2>&1 | tee "$log" | grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed'
  local total failed
  total=$(sed -nE 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\2/p' "$log" | tail -1)
  failed=$(sed -nE 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\1/p' "$log" | tail -1)
  # No summary (a crash of ctest) or no test at all is a failure, never a pass.
  if [ -z "$total" ] || [ "$total" = 0 ]; then
    echo "$name: ctest ran no test"; total=1; failed=1
  fi
  PASSED=$((PASSED + total - failed)); FAILED=$((FAILED + failed))
  [ "$failed" = 0 ] || FAILED_STAGES+=("$name")
}

run_ctest native build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_ctest sanitizers build-asan -DCMAKE_BUILD_TYPE=Debug -DVSU_SANITIZE=ON

# Each stage prints a line "<stage>: N passed, N failed" (its own name) as
# its last summary line. A stage that prints none, or counts nothing at all
# ("0 passed, 0 failed"), has failed whatever its exit status; so has one
# that exits non-zero while claiming no failure.
for stage in scripts/test.d/*.sh; do
  [ -e "$stage" ] || continue
  name="$(basename "$stage" .sh)"
  echo "=== $name"
  out="$(mktemp)"
  bash "$stage" 2>&1 | tee "$out"
  rc=${PIPESTATUS[0]}
  line="$(grep -E "^$name: [0-9]+ passed, [0-9]+ failed" "$out" | tail -1)"
  rm -f "$out"
  if [ -z "$line" ]; then
    echo "$name: printed no summary line \"$name: N passed, N failed\" (exit status $rc)"
    FAILED=$((FAILED + 1)); FAILED_STAGES+=("$name (no summary)")
    continue
  fi
  p=$(echo "$line" | sed -nE 's/.*: ([0-9]+) passed, ([0-9]+) failed.*/\1/p')
  f=$(echo "$line" | sed -nE 's/.*: ([0-9]+) passed, ([0-9]+) failed.*/\2/p')
  if [ "$p" = 0 ] && [ "$f" = 0 ]; then echo "$name: ran nothing"; f=1; fi
  if [ "$rc" != 0 ] && [ "$f" = 0 ]; then echo "$name: exit status $rc"; f=1; fi
  PASSED=$((PASSED + p)); FAILED=$((FAILED + f))
  [ "$f" = 0 ] || FAILED_STAGES+=("$name")
done

if [ "${#FAILED_STAGES[@]}" -gt 0 ]; then
  echo "failed stages: ${FAILED_STAGES[*]}"
fi
echo "all: $PASSED passed, $FAILED failed"
[ "$FAILED" = 0 ]
