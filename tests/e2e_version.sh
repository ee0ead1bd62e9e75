#!/bin/bash
# The version has one place, the project line of CMakeLists.txt: a copy of the tree with that
# line bumped, configured and built, gives the new version in cronella --version, in the
# package's version and in its changelog; and no other file of the tree names the version as
# the package's or the program's (the v3.1 of the DOS program's own screens and files is the
# product's, not the package's).
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_command cmake
temp_root
SRC=$(cd "$TESTS/.." && pwd)
VERSION=$(project_version)
BUMP=9.8.7

OUT=$("$CRONELLA_BIN" --version); RC=$?
check "this build's cronella --version is the project's version $VERSION" test "$OUT" = "cronella $VERSION"
OUT=$(head -1 "$BUILD/deb/changelog")
check "this build's changelog is for $VERSION" has "cronella ($VERSION) "

# The tree as it stands, without its build directories.
mkdir "$ROOT/src" && (cd "$SRC" && tar cf - --exclude='./build*' --exclude=./.git .) | tar xf - -C "$ROOT/src"
project_line() { grep -E '^project\(Cronella VERSION [0-9.]+ ' "$1/CMakeLists.txt"; }
OUT=$(project_line "$ROOT/src")
check "CMakeLists.txt has the project line with the version" test -n "$OUT"
sed -i -E "s/^(project\(Cronella VERSION )[0-9.]+ /\1$BUMP /" "$ROOT/src/CMakeLists.txt"
OUT=$(project_line "$ROOT/src")
check "the copy's project line is bumped" has "VERSION $BUMP "

OUT=$(cmake -S "$ROOT/src" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=Debug -DCRONELLA_BENCH=OFF 2>&1 &&
      cmake --build "$ROOT/build" --target cronella -j 4 2>&1); RC=$?
check "the bumped copy configures and builds cronella" rc_is 0
OUT=$("$ROOT/build/cronella" --version 2>&1); RC=$?
check "the bumped cronella --version says $BUMP" eval 'rc_is 0 && [ "$OUT" = "cronella $BUMP" ]'
OUT=$(head -1 "$ROOT/build/deb/changelog" 2>&1)
check "the bumped package's changelog is for $BUMP" has "cronella ($BUMP) "
OUT=$(grep -E '^set\(CPACK_(PACKAGE|DEBIAN_PACKAGE)_VERSION ' "$ROOT/build/CPackConfig.cmake")
check "the bumped package's version is $BUMP" eval 'has "\"$BUMP\"" && ! has "\"$VERSION\""'

# No second place: the version does not stand in another file as the package's or the program's
# (a package file name, a changelog head, a version string of the program or its manual pages).
esc=${VERSION//./\\.}
OUT=$(cd "$ROOT/src" && grep -rnE "cronella[ _(]$esc([^0-9.]|\$)|Cronella $esc([^0-9.]|\$)|\"$esc\"" \
        --exclude-dir=.git . 2>&1)
check "no other file names the version $VERSION" test -z "$OUT"
finish_tests
