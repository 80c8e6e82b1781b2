#!/usr/bin/env bash
# The Windows platform layer (under Wine) and the POSIX one agree on the same
# files: the same scripts of calls (tests/wine/platform_probe.cpp) run
# through both probes, each on its own copy of the files; their answers, the
# files they leave and those files' times must be identical. The settings
# reads must also match what the system's own GetPrivateProfileStringW
# answers under Wine.
#
# Usage: platform_agreement.sh WORK_DIR WINDOWS_PROBE NATIVE_PROBE
# Prints PASS/FAIL lines and, last, "wine-platform: N passed, N failed".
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

# compare NAME SCRIPT: runs SCRIPT through both probes in copies of files/
# and compares answers, files and file times.
compare() {
  local name="$1" script="$2"
  rm -rf "$WORK/windows" "$WORK/native"
  cp -r "$F" "$WORK/windows"
  cp -r "$F" "$WORK/native"
  (cd "$WORK/windows" && wine "$WIN_PROBE" "$script" >"$WORK/$name.windows.out" 2>"$WORK/$name.windows.err")
  local win_rc=$?
  (cd "$WORK/native" && "$NATIVE_PROBE" "$script" >"$WORK/$name.native.out" 2>"$WORK/$name.native.err")
  local native_rc=$?
  if [ "$win_rc" != 0 ] || [ "$native_rc" != 0 ]; then
    fail "${name}_probes_run" "windows rc=$win_rc native rc=$native_rc: $(cat "$WORK/$name.windows.err" "$WORK/$name.native.err" | head -5)"
    return
  fi
  grep -av ' system => ' "$WORK/$name.windows.out" | tr -d '\r' >"$WORK/$name.windows.ours"
  tr -d '\r' <"$WORK/$name.native.out" >"$WORK/$name.native.ours"
  if diff -u "$WORK/$name.native.ours" "$WORK/$name.windows.ours" >"$WORK/$name.answers.diff"; then
    pass "${name}_answers_agree"
  else
    fail "${name}_answers_agree" "$(grep '^[-+][0-9]' "$WORK/$name.answers.diff" | head -12)"
  fi
  chmod -R u+w "$WORK/windows" "$WORK/native"
  if diff -r "$WORK/native" "$WORK/windows" >"$WORK/$name.files.diff" 2>&1; then
    pass "${name}_files_agree"
  else
    fail "${name}_files_agree" "$(head -12 "$WORK/$name.files.diff")"
  fi
  local times_native times_windows
  times_native="$(cd "$WORK/native" && find . -type f -printf '%p %TY-%Tm-%Td %TH:%TM:%.2TS %m\n' | sort)"
  times_windows="$(cd "$WORK/windows" && find . -type f -printf '%p %TY-%Tm-%Td %TH:%TM:%.2TS %m\n' | sort)"
  if [ "$name" = files ]; then
    if [ "$times_native" = "$times_windows" ]; then
      pass "${name}_times_agree"
    else
      fail "${name}_times_agree" "$(diff <(echo "$times_native") <(echo "$times_windows") | head -8)"
    fi
  fi
}

compare profile "$WORK/script.txt"
# The settings reads answer as the system's own GetPrivateProfileStringW.
# Values over the 2047 limit are left out: the system counts that limit in
# UTF-16 units, the program (as the ANSI call did) in bytes.
tr -d '\r' <"$WORK/profile.windows.out" | awk '
  / get => / { n=$1; v=$0; sub(/^[0-9]+ get => /, "", v); ours[n]=v }
  / system => / { n=$1; v=$0; sub(/^[0-9]+ system => /, "", v);
                  if (ours[n] != v && length(ours[n]) < 1000) print "line " n ": ours " ours[n] ", system " v }' >"$WORK/system.diff"
if [ -s "$WORK/profile.windows.out" ] && [ ! -s "$WORK/system.diff" ]; then
  pass profile_reads_match_system_reader
else
  fail profile_reads_match_system_reader "$(head -5 "$WORK/system.diff")"
fi

# Not compared: deleting or writing a read-only file. The POSIX layer
# deletes it (as its interface says), Windows refuses, and Wine run as root
# lets it be written.
cat >"$WORK/files.txt" <<'SCRIPT'
toutf8	c0bdcdd8d7cad1b6
toutf8	41ff42
toutf8	4181
toutf8	a1a1
fromutf8	澜拓资讯软件
fromutf8	A€B
fromutf8	x😀y
fromutf8	ＡＢ「」
mkdirs	新建/子目录\深层
exists	新建/子目录/深层
exists	新建\子目录
exists	no-such
mkdirs	plain.ini/sub
write	新建/子目录/文件.txt	内容 one
append	新建/子目录/文件.txt	+two
read	新建\子目录\文件.txt
exists	新建/子目录/文件.txt
attrs	新建/子目录/文件.txt
attrs	新建/子目录
attrs	nothing-here
setsize	新建/子目录/文件.txt	4
read	新建/子目录/文件.txt
setsize	新建/子目录/文件.txt	6
read	新建/子目录/文件.txt
settime	新建/子目录/文件.txt	2021	3	4	5	6	8
settime	plain.ini	1999	12	31	23	59	58
settime	nothing-here	2020	1	1	0	0	0
write	ro.txt	read only
readonly	ro.txt	1
attrs	ro.txt
readonly	ro.txt	0
attrs	ro.txt
delete	ro.txt
exists	ro.txt
delete	ro.txt
delete	新建/子目录
read	nothing-here
SCRIPT
compare files "$WORK/files.txt"

echo "wine-platform: $PASSED passed, $FAILED failed"
[ "$FAILED" = 0 ]
