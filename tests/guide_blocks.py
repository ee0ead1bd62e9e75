#!/usr/bin/env python3
"""Prints the shell blocks of the deployment guide that are marked for its test, as one script
for a scratch root:

  <!-- test -->          run as it stands
  <!-- test: TAG -->     run only when TAG is given on the command line (bridge, help, dosbox, cron)

usage: guide_blocks.py GUIDE ROOT PREFIX [TAG...]
The host's places move into the scratch root: /srv/bbs, /etc and /mnt/oldbbs under ROOT, the
installed share/ under PREFIX; sudo goes (the test runs as the one user it has). A dosbox run is
bounded by timeout, as every external run of the tests is.
"""
import re
import sys

guide, root, prefix, tags = sys.argv[1], sys.argv[2], sys.argv[3], set(sys.argv[4:])
text = open(guide).read()
blocks = re.findall(r"<!-- test(?:: (\w+))? -->\n```sh\n(.*?)```", text, re.S)
if not blocks:
    sys.exit("no marked blocks in " + guide)
out = []
for tag, body in blocks:
    if tag and tag not in tags:
        continue
    body = body.replace("sudo -u bbs ", "").replace("sudo ", "")
    for old, new in (("/srv/bbs", root + "/srv/bbs"), ("/etc/", root + "/etc/"),
                     ("/mnt/oldbbs", root + "/mnt/oldbbs"),
                     ("/usr/share/cronella", prefix + "/share/cronella")):
        body = body.replace(old, new)
    if tag == "dosbox":
        body = re.sub(r"^(.*\bdosbox )", r"timeout -s KILL 60 \1", body, flags=re.M)
    out.append("# --- guide block%s\n%s" % (" (" + tag + ")" if tag else "", body))
print("\n".join(out))
