#!/bin/bash
# Every cron line that the deployment guide and the manual pages give: cron's own parser takes
# each file (crontab -n, on the file as a user's crontab without the user column), and each
# command, run as cron's shell runs it, hands the settings of /etc/default/cronella to every
# cronella it starts, the second of "a || b" as much as the first.
source "$(dirname "$0")/lib.sh" "$@"
need_command crontab "(Debian package cron)"
need_command mandoc "(Debian package mandoc)"
need_python
temp_root
chmod 0755 "$ROOT"

# The crontabs: in the guide, what a block writes into /etc/cron.d; in a manual page, an
# example block of variables and then a cron entry. One file each, system format.
"$PY" - "$ROOT/tabs" "$TESTS/../docs/guide.md" "$TESTS"/../man/*.[1-8] <<'PYEOF'
import os, re, sys
out, sources = sys.argv[1], sys.argv[2:]
os.makedirs(out)
entry = re.compile(r"^(@(reboot|yearly|annually|monthly|weekly|daily|midnight|hourly)|([\d*/,-]+\s+){4}[\d*/,\-a-zA-Z]+)\s")
tabs = []
for src in sources:
    text = open(src).read()
    if src.endswith(".md"):
        for block in re.findall(r"```sh\n(.*?)```", text, re.S):
            for name, body in re.findall(r"tee (/etc/cron\.d/\S+).*?<<'EOF'\n(.*?)^EOF$", block, re.S | re.M):
                tabs.append((os.path.basename(src) + " " + name, body))
    else:
        for block in re.findall(r"^\.EX\n(.*?)^\.EE$", text, re.S | re.M):
            body = block
            for old, new in (("\\-", "-"), ("\\e", "\\"), ("\\(aq", "'"), ("\\(dq", '"'), ("\\&", "")):
                body = body.replace(old, new)
            # Variables first, then an entry: a shell line "VAR=x cronella /R" is none.
            first = next((l for l in body.splitlines()
                          if l.strip() and not re.match(r"^[A-Z_]+=\S*$", l)), "")
            if entry.match(first):
                tabs.append((os.path.basename(src), body))
for i, (name, body) in enumerate(tabs):
    with open(os.path.join(out, "%02d.tab" % i), "w") as f:
        f.write(body)
    with open(os.path.join(out, "%02d.name" % i), "w") as f:
        f.write(name)
PYEOF
tabs=("$ROOT"/tabs/*.tab)
check "the guide and the manual pages give cron lines ($(ls "$ROOT"/tabs/*.tab | wc -l) files)" \
  test "${#tabs[@]}" -ge 3
check "cronella(1) has a crontab among them" eval 'grep -qx cronella.1 "$ROOT"/tabs/*.name'

# A stand-in for cronella that notes the settings it got; a check says CRITICAL, so that the
# second command of "check >/dev/null || check" runs too.
mkdir -p "$ROOT/bin"
cat >"$ROOT/bin/cronella" <<EOF
#!/bin/sh
printf '%s|%s|%s\n' "\${CRONELLA-unset}" "\${CRONELLA_DRIVES-unset}" "\$*" >>"$ROOT/calls"
case " \$* " in *" --check "*) echo "CRONELLA CRITICAL - stand-in"; exit 2 ;; esac
exit 0
EOF
chmod 0755 "$ROOT/bin/cronella"
cat >"$ROOT/default" <<'EOF'
CRONELLA_DRIVES='C=/srv/bbs/c;D=/srv/bbs/d'
CRONELLA='C:\CRON'
EOF

for tab in "${tabs[@]}"; do
  name="$(cat "${tab%.tab}.name") ($(basename "$tab"))"
  # The user column out: cron's parser reads a user's crontab.
  awk '/^[[:space:]]*(#|$)/ || /^[A-Za-z_]+=/ { print; next }
       /^@/ { $2 = ""; print; next }
       { $6 = ""; print }' "$tab" >"$ROOT/user.tab"
  OUT=$(crontab -n "$ROOT/user.tab" 2>&1); RC=$?
  check "$name: cron's parser takes it" eval 'rc_is 0 && has "successfully checked"'
  check "$name: no line goes on with a backslash (cron has no continuation)" \
    eval '! grep -qE "\\\\$" "$tab"'
  vars=() cronpath=/usr/bin:/bin
  while IFS= read -r line; do
    case "$line" in
      ''|'#'*) ;;
      [A-Z_]*=*)
        vars+=("$line")
        [[ $line == PATH=* ]] && cronpath=${line#PATH=} ;;
      *)
        if [[ $line == @* ]]; then read -r _ _ cmd <<<"$line"; else read -r _ _ _ _ _ _ cmd <<<"$line"; fi
        check "$name: no bare % in \"${cmd:0:40}...\" (cron makes it a line end)" \
          eval '! grep -qE "(^|[^\\\\])%" <<<"$cmd"'
        cmd=${cmd//\/etc\/default\/cronella/$ROOT/default}
        cmd=${cmd//\/usr\/bin\/cronella/$ROOT/bin/cronella}
        : >"$ROOT/calls"
        OUT=$(cd / && env -i HOME=/ LOGNAME=bbs SHELL=/bin/sh "${vars[@]}" PATH="$ROOT/bin:$cronpath" \
              timeout 20 /bin/sh -c "$cmd" 2>&1); RC=$?
        calls=$(grep -c '' "$ROOT/calls")
        check "$name: \"${cmd:0:40}...\" runs cronella" test "$calls" -ge 1
        check "$name: every cronella it runs gets CRONELLA and CRONELLA_DRIVES" \
          eval '! grep -vqF "C:\\CRON|C=/srv/bbs/c;D=/srv/bbs/d|" "$ROOT/calls"'
        if grep -q -- '--check' <<<"$cmd"; then
          check "$name: a CRITICAL check prints its lines, for cron to mail" has "CRONELLA CRITICAL - stand-in"
        fi
        ;;
    esac
  done <"$tab"
done
finish_tests
