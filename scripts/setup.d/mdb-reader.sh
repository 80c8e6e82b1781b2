#!/usr/bin/env bash
# Installs mdb-reader (npm), the second peer Jet reader of the Jet tests
# (tests/jet/mdb_reader_test.cpp), into the project's node_modules/ (ignored
# by git). Needs node and npm. A failure here does not stop the set-up; the
# comparison then fails under CI (CI set) and is skipped elsewhere.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
command -v npm >/dev/null || { echo "mdb-reader: npm not found, skipped"; exit 0; }
if [ -f "$ROOT/node_modules/mdb-reader/package.json" ]; then exit 0; fi
cd "$ROOT" && npm install --no-save --no-audit --no-fund --prefix "$ROOT" mdb-reader@3.2.0 >/dev/null 2>&1 \
  || echo "mdb-reader: npm install failed; the mdb-reader comparison fails under CI, is skipped elsewhere"
exit 0
