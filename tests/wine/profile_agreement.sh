#!/usr/bin/env bash
# The settings-file calls of the Windows platform layer (under Wine) and of
# the POSIX one agree on the same files: the same script of reads and writes
# runs through both probes, each on its own copy of the files; their answers
# and the files they leave must be identical. The reads must also match what
# the system's own GetPrivateProfileStringW answers under Wine.
#
# Usage: profile_agreement.sh WORK_DIR WINDOWS_PROBE NATIVE_PROBE
# Prints PASS/FAIL lines and, last, "wine-profile: N passed, N failed".
set -uo pipefail
WORK="$1"
WIN_PROBE="$2"
NATIVE_PROBE="$3"
PASSED=0
FAILED=0
pass() { echo "PASS $1"; PASSED=$((PASSED + 1)); }
fail() { echo "FAIL $1: $2"; FAILED=$((FAILED + 1)); }

rm -rf "$WORK"
mkdir -p "$WORK/files"
F="$WORK/files"
gbk() { iconv -f UTF-8 -t GBK; }

# Files in the Windows format: code page 936, CR LF.
printf '[OpenItem]\r\nloadInt=73\r\n[VorNex_Load]\r\nAssUpDateTime=2024-01-02\r\n' >"$F/plain.ini"
printf '[openitem]\r\n  LOADINT  =  73  \r\nquoted="a b "\r\nsingle='"'"'x'"'"'\r\nhalf="abc\r\nempty=\r\n; comment=1\r\n' >"$F/spacing.ini"
printf '[A]\r\nk=first\r\n[B]\r\nk=b\r\n[a]\r\nk=second\r\nj=only-in-second\r\n' >"$F/duplicates.ini"
printf '[升级]\r\n版本=二〇二四\r\n[VorNex_Load]\r\n名称=澜拓资讯软件\r\n' | gbk >"$F/chinese.ini"
printf '[S]\nunix=lf\n[T]\r\nlast=no-newline' >"$F/lineends.ini"
{ printf '[Long]\r\nascii='; head -c 3000 /dev/zero | tr '\0' 'x'; printf '\r\nwide=x'; for _ in $(seq 1 1100); do printf '澜'; done; printf '\r\n'; } | gbk >"$F/long.ini" 2>/dev/null \
  || { printf '[Long]\r\nascii='; head -c 3000 /dev/zero | tr '\0' 'x'; printf '\r\n'; } >"$F/long.ini"

cat >"$WORK/script.txt" <<'SCRIPT'
get	OpenItem	loadInt		plain.ini
get	VorNex_Load	AssUpDateTime		plain.ini
get	OPENITEM	LOADINT		plain.ini
get	OpenItem	missing	dflt	plain.ini
get	OpenItem	missing	trailing blanks  	plain.ini
get	Nowhere	loadInt		plain.ini
get	OpenItem	loadInt	none	no-such-file.ini
get	OpenItem	loadInt		spacing.ini
get	openitem	quoted		spacing.ini
get	openitem	single		spacing.ini
get	openitem	half		spacing.ini
get	openitem	empty	dflt	spacing.ini
get	openitem	; comment	dflt	spacing.ini
get	A	k		duplicates.ini
get	a	j	dflt	duplicates.ini
get	升级	版本		chinese.ini
get	VorNex_Load	名称		chinese.ini
get	S	unix		lineends.ini
get	T	last		lineends.ini
get	Long	ascii		long.ini
get	Long	wide		long.ini
put	VorNex_Load	AssUpDateTime	2025-06-30	plain.ini
put	OpenItem	newKey	v	plain.ini
put	NewSection	k	新值	plain.ini
put	openitem	LOADINT	74	spacing.ini
put	a	k	third	duplicates.ini
put	升级	版本	二〇二五	chinese.ini
put	T	added	1	lineends.ini
put	Fresh	k	v	created.ini
put	Fresh	k	v	no-such-dir/created.ini
get	VorNex_Load	AssUpDateTime		plain.ini
get	NewSection	k		plain.ini
get	OpenItem	loadInt		spacing.ini
get	A	k		duplicates.ini
get	升级	版本		chinese.ini
get	T	added		lineends.ini
get	Fresh	k		created.ini
SCRIPT

cp -r "$F" "$WORK/windows"
cp -r "$F" "$WORK/native"
(cd "$WORK/windows" && wine "$WIN_PROBE" ../script.txt >../windows.out 2>../windows.err)
win_rc=$?
(cd "$WORK/native" && "$NATIVE_PROBE" ../script.txt >../native.out 2>../native.err)
native_rc=$?

if [ "$win_rc" != 0 ] || [ "$native_rc" != 0 ]; then
  fail profile_probes_run "windows rc=$win_rc native rc=$native_rc: $(cat "$WORK/windows.err" "$WORK/native.err" | head -5)"
else
  grep -v ' system => ' "$WORK/windows.out" | tr -d '\r' >"$WORK/windows.ours"
  tr -d '\r' <"$WORK/native.out" >"$WORK/native.ours"
  if diff -u "$WORK/native.ours" "$WORK/windows.ours" >"$WORK/answers.diff"; then
    pass profile_answers_agree
  else
    fail profile_answers_agree "$(head -20 "$WORK/answers.diff")"
  fi
  if diff -r "$WORK/native" "$WORK/windows" >"$WORK/files.diff" 2>&1; then
    pass profile_files_agree
  else
    fail profile_files_agree "$(head -20 "$WORK/files.diff")"
  fi
  # The shared reader answers as the system's own GetPrivateProfileStringW
  # does. Values over the 2047 limit are left out: the system counts that
  # limit in UTF-16 units, the program (as the ANSI call did) in bytes.
  tr -d '\r' <"$WORK/windows.out" | awk '
    / get => / { n=$1; v=$0; sub(/^[0-9]+ get => /, "", v); ours[n]=v }
    / system => / { n=$1; v=$0; sub(/^[0-9]+ system => /, "", v);
                    if (ours[n] != v && length(ours[n]) < 1000) print "line " n ": ours " ours[n] ", system " v }' >"$WORK/system.diff"
  if [ ! -s "$WORK/system.diff" ]; then
    pass profile_reads_match_system_reader
  else
    fail profile_reads_match_system_reader "$(head -5 "$WORK/system.diff")"
  fi
fi
echo "wine-profile: $PASSED passed, $FAILED failed"
[ "$FAILED" = 0 ]
