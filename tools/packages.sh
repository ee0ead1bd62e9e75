#!/bin/bash
# packages.sh demo|test|package: makes sure the Debian packages that `make demo`, `make test` or
# `make package` need are installed. As root it installs what is missing; otherwise it stops at
# once and names the one command to run.
set -eu
demo="g++ cmake make libncurses-dev python3 nasm"
# The tests: GoogleTest and the benchmarks, the fixed clock, a real terminal, a real DOS and its
# assembler, the manual page checker, the system-call tracer that shows what a run writes, and
# what the package build and its checks run, a real monitoring daemon and cron's own parser,
# the zone of the clock-change tests.
test="$demo googletest libgtest-dev libbenchmark-dev faketime libfaketime tmux dosbox mandoc \
strace dpkg-dev file systemd lintian logrotate nagios4-core cron tzdata"
package="$demo dpkg-dev file"
case "${1:-}" in
  demo) want=$demo ;;
  test) want=$test ;;
  package) want=$package ;;
  list) echo "$test"; exit 0 ;;
  *) echo "usage: $0 demo|test|package|list" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null; then
  echo "Not a Debian system: install the equivalents of: $want" >&2
  exit 0
fi
missing=()
for pkg in $want; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
((${#missing[@]})) || exit 0

if [ "$(id -u)" != 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run: sudo $0 $1" >&2
  echo "(it runs apt-get update, then apt-get install -y ${missing[*]})" >&2
  exit 1
fi
echo "Installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
