#!/bin/bash
# The built portcull against a temporary installation: drive C is a temp directory, the home
# C:\HOME holds Cronella.cfg (170-byte records), node directories hold PCBoard.dat, and the
# clock is fixed with faketime. No terminal: the final screen text comes on stdout.
source "$(dirname "$0")/lib.sh" "$@"
need_built PORTCULL portcull
need_command faketime
need_python
temp_root 'chattr -R -i "$ROOT" 2>/dev/null'

reset_install() {
  rm -rf "${ROOT:?}"/*
  make_cfg HOME 6
  make_board 1 14:30 0
  make_board 5 14:30 0
}

# run HH:MM TAIL [CRONELLA-value|-]: sets OUT and RC. "-" runs without the variable; the
# working directory is $CWD (drive C's root unless set).
CWD=
run() {
  local when=$1 tail=$2
  local -a args=()
  [ -n "$tail" ] && args=("$tail")
  CRON_VAR=${3:-'C:\HOME'} TIMEOUT=20 run_built "$PORTCULL" "2026-03-15 $when:00" "${args[@]}"
}
# run_locked: portcull 1:10 at fifty times the speed, for the retries 5 seconds apart.
run_locked() { CRON_VAR='C:\HOME' TIMEOUT=60 run_built "$PORTCULL" '@2026-03-15 14:20:00 x50' 1:10; }

# expect NAME RC TEXT: the last run ended with RC and its screen showed TEXT.
expect() {
  if [ "$RC" != "$2" ] || ! grep -qF -- "$3" <<<"$OUT"; then
    echo "FAIL: $1: rc $RC (want $2), want text '$3'; output:"
    sed 's/^/    | /' <<<"$OUT"
    failures=$((failures + 1))
  else
    echo "ok: $1"
  fi
}

# The command line and the decision: time | tail | line 113 | line 116 | rc | text
while IFS='|' read -r when tail event slide rc text; do
  [ -z "$when" ] && continue
  reset_install
  make_board 5 "$event" "$slide"
  run "$when" "$tail"
  expect "'$tail' at $when, event $event, slide $slide" "$rc" "$text"
done <<'EOF'
14:20|RESET|14:30|0|0| Dos ErrorLevel set to 0
14:20|reset|14:30|0|0| Dos ErrorLevel set to 0
14:20| Reset |14:30|0|0| Dos ErrorLevel set to 0
14:20|0:5|14:30|0|1|Node Number : Minuets Before Event Time to Lock the Door
14:20|5|14:30|0|1|Proper Syntax: Portcull ###:##
14:20|5:0|14:30|0|1|Proper Syntax: Portcull ###:##
14:20|5:60|14:30|0|1|The DOS Errorlevel has been set to ->  1
14:20||14:30|0|1|Proper Syntax: Portcull ###:##
14:20|5:59|14:30|0|10|The DOS Errorlevel has been set to ->  10
14:20|5:10|14:30|0|10|Event Time -> 14:30   Time Now -> 14:20
14:19|5:10|14:30|0|0|The DOS Errorlevel has been set to ->  0
14:30|5:10|14:30|0|10|The DOS Errorlevel has been set to ->  10
14:55|5:10|15:05|0|10|Event Time -> 15:05   Time Now -> 14:55
14:54|5:10|15:05|0|0|The DOS Errorlevel has been set to ->  0
23:58|5:10|00:05|0|10|The DOS Errorlevel has been set to ->  10
00:58|5:10|01:05|0|10|Time Now -> 00:58
23:55|5:10|00:00|0|10|Event Time -> 00:00   Time Now -> 23:55
14:35|5:10|14:30|0|0|The DOS Errorlevel has been set to ->  0
14:20|5:59|10:25|0|0|The DOS Errorlevel has been set to ->  0
14:20|5:10:Y|14:30|0|0|Slide Event -> Selected
14:20|5:10:y|14:30|-1|10|Slide Event -> Not Selected
14:20|5:10|14:30|0|10|Slide Event -> Not Selected
EOF

reset_install
run 14:20 7:10
expect "node 7 of 6 records" 15 "********  Node Number Not Found  ********"

reset_install
make_cfg HOME 1 100
run 14:20 1:10
expect "100-byte Cronella.cfg" 15 "New instalation detected!  Please Configure Cronella"

reset_install
rm "$ROOT/HOME/Cronella.cfg"
run 14:20 1:10
expect "no Cronella.cfg" 15 "Portcull can not find C:\\HOME\\Cronella.cfg"
# A file left by the existence test would carry an upper-case name: look for any spelling.
if ls "$ROOT/HOME" | grep -qi '^cronella\.cfg$'; then
  echo "FAIL: missing Cronella.cfg left created"
  failures=$((failures + 1))
fi

reset_install
: >"$ROOT/PCB/NODE1/PCBoard.dat"
run 14:20 1:10
expect "zero-length PCBoard.dat" 15 "Portcull can not find C:\\PCB\\NODE1\\PCBoard.dat"
if ls "$ROOT/PCB/NODE1" | grep -qi '^pcboard\.dat$'; then
  echo "FAIL: zero-length PCBoard.dat not deleted"
  failures=$((failures + 1))
fi

reset_install
make_board 1 14:30 0 119
run 14:20 1:10
expect "PCBoard.dat of 119 lines" 62 "The DOS Errorlevel has been set to ->  62"
log=$(ls "$ROOT/HOME" | grep -i '^portcull\.err$')
if [ -z "$log" ] || [ "$(cat "$ROOT/HOME/$log")" != $'03-15-26 14:20 Error  62\r\n  Misc Error\r' ]; then
  echo "FAIL: Portcull.ERR after 119 lines:"; cat -A "$ROOT/HOME/${log:-Portcull.ERR}" 2>&1
  failures=$((failures + 1))
fi

# The home directory from CRONELLA's first path item, and the current directory without it.
reset_install
make_cfg BBS/CTRL 1
run 14:20 1:10 'NOCALL;C:\BBS\CTRL'
expect "home from NOCALL;C:\\BBS\\CTRL" 10 "The DOS Errorlevel has been set to ->  10"
rm "$ROOT/BBS/CTRL/Cronella.cfg"
run 14:20 1:10 'NOCALL;C:\BBS\CTRL'
expect "home C:\\BBS\\CTRL, no file there" 15 "Portcull can not find C:\\BBS\\CTRL\\Cronella.cfg"

reset_install
mkdir -p "$ROOT/WORK"
CWD=WORK
run 14:20 1:10 -
expect "no CRONELLA, no file in the current directory" 15 "Portcull can not find Cronella.cfg"
make_cfg WORK 1
run 14:20 1:10 -
expect "no CRONELLA, Cronella.cfg in the current directory" 10 "Event Time -> 14:30"
CWD=

# portcull only reads its two files: copies nobody may write (0444, and immutable where the
# file system allows it, which refuses even root) are read at once, with no retries and no log.
reset_install
chmod 0444 "$ROOT/PCB/NODE1/PCBoard.dat" "$ROOT/HOME/Cronella.cfg"
immutable=
chattr +i "$ROOT/PCB/NODE1/PCBoard.dat" "$ROOT/HOME/Cronella.cfg" 2>/dev/null && immutable=" (immutable too)"
run_locked
expect "read-only PCBoard.dat and Cronella.cfg$immutable" 10 "The DOS Errorlevel has been set to ->  10"
if [ -e "$ROOT/HOME/PORTCULL.ERR" ]; then
  echo "FAIL: read-only files logged a failure:"; cat -A "$ROOT/HOME/PORTCULL.ERR"
  failures=$((failures + 1))
fi
chattr -i "$ROOT/PCB/NODE1/PCBoard.dat" "$ROOT/HOME/Cronella.cfg" 2>/dev/null

# A FIFO in place of PCBoard.dat is no file: errorlevel 75 at once, the FIFO left alone.
reset_install
rm "$ROOT/PCB/NODE1/PCBoard.dat"
mkfifo "$ROOT/PCB/NODE1/PCBoard.dat"
TIMEOUT=10 run 14:20 1:10
expect "PCBoard.dat a FIFO: no hang, errorlevel 75" 75 "The DOS Errorlevel has been set to ->  75"
if [ ! -p "$ROOT/PCB/NODE1/PCBoard.dat" ] || ! grep -qaF "Path/file access error opening C:\PCB\NODE1\PCBoard.dat" "$ROOT/HOME/PORTCULL.ERR"; then
  echo "FAIL: the FIFO was removed, or the log does not name it"
  failures=$((failures + 1))
fi

finish_tests
