#!/bin/bash
# uninstall.sh BUILD PREFIX [DESTDIR]: removes what `make install` puts under DESTDIR/PREFIX.
# The file list comes from installing the same build into a scratch directory, so it is right
# whatever was installed last; only our own folders (share/cronella, share/doc/cronella) are
# removed with the files, and only when they are left empty.
set -eu
build=${1:?build directory}
prefix=${2:?prefix}
destdir=${3:-}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
removed=0
while IFS= read -r -d '' file; do
  target=$destdir${file#"$stage"}
  if [ -e "$target" ] || [ -L "$target" ]; then
    rm -f -- "$target"
    echo "-- Removed: $target"
    removed=$((removed + 1))
  fi
done < <(find "$stage" \( -type f -o -type l \) -print0)
while IFS= read -r -d '' dir; do
  target=$destdir${dir#"$stage"}
  case "$target" in
    */cronella|*/cronella/*) [ -d "$target" ] && rmdir --ignore-fail-on-non-empty -- "$target" ;;
  esac
done < <(find "$stage" -mindepth 1 -depth -type d -print0)
echo "-- $removed file(s) removed from $destdir$prefix"
