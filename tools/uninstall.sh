#!/bin/bash
# uninstall.sh BUILD PREFIX [DESTDIR]: removes what `make install` put under DESTDIR/PREFIX.
# The list of files comes from the installed tree's own manifest
# (PREFIX/share/cronella/install_manifest.txt), so a clone that was never built can uninstall;
# an installation older than the manifest is listed by installing BUILD into a scratch
# directory instead. Only our own folders (share/cronella, share/doc/cronella) are removed with
# the files, and only when they are left empty.
set -eu
build=${1:?build directory}
prefix=${2:?prefix}
destdir=${3:-}
manifest=$destdir$prefix/share/cronella/install_manifest.txt
files=()
if [ -f "$manifest" ]; then
  while IFS= read -r file; do
    # Only what lies under the prefix: the list is a file anyone with write access could edit.
    case "$file" in
      "$prefix"/*) [[ "$file" != *..* ]] && files+=("$file") ;;
    esac
  done <"$manifest"
elif [ -f "$build/cmake_install.cmake" ]; then
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
  DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
  while IFS= read -r -d '' file; do
    files+=("${file#"$stage"}")
  done < <(find "$stage" \( -type f -o -type l \) -print0)
else
  echo "Nothing tells what was installed in $destdir$prefix: it has no" >&2
  echo "share/cronella/install_manifest.txt, and $build is not a configured build." >&2
  echo "Run 'make build' in this clone first (the same version that was installed)," >&2
  echo "then 'make uninstall PREFIX=$prefix${destdir:+ DESTDIR=$destdir}' again." >&2
  exit 1
fi
removed=0
dirs=()
for file in "${files[@]}"; do
  target=$destdir$file
  if [ -e "$target" ] || [ -L "$target" ]; then
    rm -f -- "$target"
    echo "-- Removed: $target"
    removed=$((removed + 1))
  fi
  dir=$(dirname "$file")
  while [ "$dir" != "$prefix" ] && [ "$dir" != / ]; do
    dirs+=("$dir")
    dir=$(dirname "$dir")
  done
done
# Our own folders, deepest first, when nothing else is left in them.
while IFS= read -r dir; do
  target=$destdir$dir
  case "$dir" in
    */cronella|*/cronella/*) [ -d "$target" ] && rmdir --ignore-fail-on-non-empty -- "$target" ;;
  esac
done < <(printf '%s\n' "${dirs[@]}" | sort -u | awk '{ print length, $0 }' | sort -rn | cut -d' ' -f2-)
echo "-- $removed file(s) removed from $destdir$prefix"
