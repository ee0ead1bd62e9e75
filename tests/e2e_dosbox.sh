#!/bin/bash
# A real DOS runs the EVENT.SYS that cronella writes: DOSBox, headless. The sysop's event batch
# file writes one marker and the node's BOARD.BAT another. With CALL both run and the directory
# ends in the node's; without CALL DOS never comes back from the event batch file into
# EVENT.SYS, so only its marker appears and BOARD never runs. (Whether DOSBox then goes back to
# the autoexec line after its own CALL of EVENT.BAT, or hangs until timeout ends it with rc 124,
# is the harness's matter: DOSBox 0.74 here goes back, rc 0. Both are accepted.)
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_command dosbox "(Debian package dosbox)"
need_command faketime
need_python
temp_root
DRIVE_C=$ROOT/c
explain() {
  echo "(dosbox rc $DRC)"
  sed 's/^/    | /' "$ROOT/c/EVENT.BAT" 2>/dev/null
}

# arm ENV...: a fresh node 1 reset by cronella /N1 with the given environment; then PCBoard's
# copy of EVENT.SYS to EVENT.BAT (DOSBox refuses to run a .SYS file).
arm() {
  install_sample --nodes 1
  for k in 1 2 3; do printf 'ECHO event %s > C:\\EVMARK.TXT\r\n' $k >"$ROOT/c/PCB/EVENT$k.BAT"; done
  printf 'ECHO board > C:\\BDMARK.TXT\r\n' >"$ROOT/c/PCB/NODE1/BOARD.BAT"
  EXTRA_ENV="$*" TIMEOUT=60 run_cronella '2026-03-15 03:10:00' /N1
  cp "$ROOT/c/PCB/NODE1/EVENT.SYS" "$ROOT/c/EVENT.BAT"
}
# dos: runs EVENT.BAT in DOSBox; DRC is timeout's status.
dos() {
  cat >"$ROOT/dosbox.conf" <<CONF
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[autoexec]
mount c $ROOT/c
c:
call \\EVENT.BAT
cd > c:\\CWD.TXT
exit
CONF
  mkdir -p "$ROOT/home"
  HOME=$ROOT/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 10 dosbox -conf "$ROOT/dosbox.conf" >"$ROOT/dosbox.log" 2>&1
  DRC=$?
}
marker() { [ -e "$ROOT/c/$1" ] && grep -q "$2" "$ROOT/c/$1"; }
crlf() {  # every line of EVENT.SYS ends in CR LF, and the file ends with a line end
  local f=$ROOT/c/PCB/NODE1/EVENT.SYS
  [ -s "$f" ] && ! tr -d '\r' <"$f" | cmp -s - "$f" && [ "$(tail -c2 "$f" | od -An -tx1 | tr -d ' ')" = 0d0a ] &&
    [ "$(grep -c $'\r$' "$f")" = "$(wc -l <"$f")" ]
}

arm
check "CALL form: written with CR LF" crlf
dos
check "CALL form: the event batch file runs" marker EVMARK.TXT "event 2"
check "CALL form: then BOARD runs" marker BDMARK.TXT board
check "CALL form: DOS comes back, in the node directory" eval '[ $DRC = 0 ] && grep -q "C:\\\\PCB\\\\NODE1" "$ROOT/c/CWD.TXT"'

arm CRONELLA='C:\CRON;NOLOAD'
dos
check "CALL without reload: event only, DOS comes back" eval 'marker EVMARK.TXT "event 2" && [ ! -e "$ROOT/c/BDMARK.TXT" ] && [ $DRC = 0 ]'

for form in "CRONELLA=C:\\CRON;NOCALL" "CRONELLA_DOSVER=6.22" "CRONELLA_DOSVER=3.30" "CRONELLA_DOSVER=4DOS"; do
  arm "$form"
  check "$form: written with CR LF" crlf
  dos
  check "$form: event marker only, BOARD never runs" eval 'marker EVMARK.TXT "event 2" &&
    [ ! -e "$ROOT/c/BDMARK.TXT" ] && { [ $DRC = 0 ] || [ $DRC = 124 ]; }'
  echo "    (dosbox rc $DRC)"
done

finish_tests
