#!/bin/bash
# The manual pages: mandoc finds nothing to warn about, not even a style matter (an input line
# over 80 bytes), each has the sections a sysop looks for, cronella(1) names every keyword of
# the program's own command syntax window, the pages give the exit status the programs end
# with (a refused drive map among them), and cronella --help names the same statuses.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_command mandoc "(Debian package mandoc)"
need_python
temp_root
MAN=$TESTS/../man

RC=0
lint_clean() { OUT=$(mandoc -T lint -W style "$1" 2>&1); RC=$?; rc_is 0 && [ -z "$OUT" ]; }
# render PAGE: the page as a reader sees it, without the overstrikes of bold and underline.
render() { mandoc -T utf8 "$1" 2>&1 | sed 's/.\x08//g'; }
# has_section PAGE NAME: the rendered page has the section heading NAME.
has_section() { OUT=$(render "$1"); grep -qx -- "$2" <<<"$OUT"; }
# names PAGE TEXT: the rendered page shows TEXT.
names() { OUT=$(render "$1"); grep -qF -- "$2" <<<"$OUT"; }
# status_listed PAGE CODE: the EXIT STATUS section has an entry for CODE.
status_listed() {
  OUT=$(render "$1" | sed -n '/^EXIT STATUS/,/^EXAMPLES/p')
  grep -qE "^ +$2( |\$)" <<<"$OUT"
}

pages=("$MAN"/*.[1-8])
check "cronella(1) and portcull(1) are there" test -f "$MAN/cronella.1" -a -f "$MAN/portcull.1"
for page in "${pages[@]}"; do
  name=$(basename "$page")
  check "$name: mandoc -T lint has no warnings, style included" lint_clean "$page"
  for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
    check "$name: section $section" has_section "$page" "$section"
  done
  # Words glued by a comma in running text: a font alternation (.IB a , b) that lost its
  # blanks. A value's syntax (CRBWAIT=pickup,silence) is not prose.
  OUT=$(render "$page" | grep -E '(^|[ (])[a-z]+,[a-z]+')
  check "$name: no words glued by a comma" test -z "$OUT"
done
check "cronella-bridge(8) gives CRBWAIT's form" names "$MAN/cronella-bridge.8" "CRBWAIT=pickup,silence"

# The keywords as the program itself lists them, in its command syntax window.
install_sample --nodes 1
run_cronella '@2026-03-15 03:10:00' /X
keywords=$(grep -oE 'Cronella /[A-Z]+' <<<"$OUT" | sed 's/Cronella //' | sort -u)
check "the syntax window lists the eight keywords" test "$(wc -l <<<"$keywords")" = 8
for k in $keywords; do
  check "cronella(1) describes $k" names "$MAN/cronella.1" "$k"
done
for code in 0 1 10; do
  check "cronella(1) gives exit status $code" status_listed "$MAN/cronella.1" "$code"
done
for code in 0 1 10 15 76 other; do
  check "portcull(1) gives errorlevel $code" status_listed "$MAN/portcull.1" "$code"
done

# A refused drive map: what each program ends with is what its page gives for it.
# exit_entry PAGE CODE: the text of the EXIT STATUS entry for CODE.
exit_entry() {
  render "$1" | sed -n '/^EXIT STATUS/,/^EXAMPLES/p' |
    awk -v c="$2" '/^       [^ ]/ { on = ($0 ~ "^ +" c "( |$)") } on'
}
need_built PORTCULL_BIN portcull
for prog in cronella portcull; do
  bin=CRONELLA_BIN
  [ $prog = portcull ] && bin=PORTCULL_BIN
  args=/R
  [ $prog = portcull ] && args=1:5
  EXTRA_ENV="CRONELLA_DRIVES=C=relative/dir" run_built "${!bin}" '@2026-03-15 03:10:00' "$args"
  code=$RC
  check "$prog refuses a relative drive map" has "CRONELLA_DRIVES refused"
  OUT=$(exit_entry "$MAN/$prog.1" "$code")
  check "$prog(1) gives the refused map's status $code" has "CRONELLA_DRIVES"
done
OUT=$("$CRONELLA_BIN" --help)
for code in $(render "$MAN/cronella.1" | sed -n '/^EXIT STATUS/,/^EXAMPLES/p' | grep -oE '^       [0-9]+( |$)'); do
  check "cronella --help names exit status $code" eval 'grep -qE "(^|[^0-9])$code([^0-9]|\$)" <<<"$OUT"'
done
for v in CRONELLA CRONELLA_DRIVES; do
  check "portcull(1) names $v" names "$MAN/portcull.1" "$v"
done
for v in CRONELLA CRONELLA_DRIVES CRONELLA_DOSVER NOCALL NOLOAD BB: SS NS COMSPEC SHELL \
         CRONELLA_KEYS /etc/default/cronella cronella-rearm.service cronella-rearm.timer --rearm; do
  check "cronella(1) names $v" names "$MAN/cronella.1" "$v"
done
finish_tests
