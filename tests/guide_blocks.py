#!/usr/bin/env python3
"""Prints the shell blocks of the deployment guide that are marked for its test, as one script
for a scratch root:

  <!-- test -->          run as it stands
  <!-- test: TAG -->     run only when TAG is given on the command line (bridge, help, dosbox,
                         cron, sysop); a sysop block runs as the sysop's user

usage: guide_blocks.py GUIDE ROOT PREFIX BBS SYSOP [TAG...]
The host's places move into the scratch root: /srv/bbs, /etc and /mnt/oldbbs under ROOT, the
installed share/ under PREFIX. The users bbs and alice become the test's users BBS and SYSOP.
The script runs as root and defines `sudo`: `sudo -u USER cmd` runs cmd as USER (that user's
groups, umask 022) and `sudo cmd` runs cmd as root; a sysop block is bounded to 30 seconds
(a permission retry waits 5 seconds, 40 times). The boot links of update-rc.d stay the
host's (the package test covers them); `service cronella-bridge` is the installed init script,
moved into ROOT as well. A dosbox run is bounded by timeout, as every external run of the
tests is.
"""
import re
import sys

guide, root, prefix, bbs, sysop = sys.argv[1:6]
tags = set(sys.argv[6:])
text = open(guide).read()
blocks = re.findall(r"<!-- test(?:: (\w+))? -->\n```sh\n(.*?)```", text, re.S)
if not blocks:
    sys.exit("no marked blocks in " + guide)
out = ['''# As the guide's sudo does: another user with that user's groups, or root; umask 022.
sudo() {
  local -
  set +x
  if [ "$1" = -u ]; then
    local user=$2
    shift 2
    setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups -- \\
      sh -c 'umask 022; exec "$0" "$@"' "$@"
  else
    (umask 022; "$@")
  fi
}''']
for tag, body in blocks:
    if tag and tag not in tags:
        continue
    for old, new in (("/srv/bbs", root + "/srv/bbs"), ("/etc/", root + "/etc/"),
                     ("/mnt/oldbbs", root + "/mnt/oldbbs"),
                     ("/usr/share/cronella", prefix + "/share/cronella"),
                     ("sudo update-rc.d ", ": update-rc.d "),
                     ("service cronella-bridge", root + "/etc/init.d/cronella-bridge")):
        body = body.replace(old, new)
    body = re.sub(r"(?<![\w/.-])bbs(?![\w/.-])", bbs, body)
    body = re.sub(r"(?<![\w/.-])alice(?![\w/.-])", sysop, body)
    body = re.sub(r"\bdosbox -conf ", "timeout -s KILL 60 dosbox -conf ", body)
    if tag == "sysop":
        body = "sudo -u %s timeout 30 bash -x <<'SYSOP_BLOCK'\n%sSYSOP_BLOCK\n" % (sysop, body)
    out.append("# --- guide block%s\n%s" % (" (" + tag + ")" if tag else "", body))
print("\n".join(out))
