#!/usr/bin/env bash
# Builds the CIM broker sfcb (a test tool, never part of the product) into
# BUILD_DIR/sfcb with the build script beside its source archives, in
# $VESK_SFCB_SOURCES or ../shared/third_party/sfcb. About a minute; a second
# run with the same archives does nothing (the build script keeps a stamp in
# the prefix). The build script installs the Debian build tools and wbemcli.
#
#   scripts/sfcb-build.sh [BUILD_DIR]      (default: build)
#
# Exit status 77 when the sources are not present: the sfcb tests then skip.
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=${VESK_SFCB_SOURCES:-$PWD/../shared/third_party/sfcb}
OUT=${1:-build}
if [ ! -f "$SRC/build.sh" ]; then
  echo "sfcb-build: no sfcb sources in $SRC: the sfcb tests will skip"
  exit 77
fi
SRC=$(cd "$SRC" && pwd -P)
mkdir -p "$OUT"
PREFIX=$(cd "$OUT" && pwd)/sfcb
JOBS=$(nproc 2>/dev/null || echo 4)
JOBS=$(( JOBS > 8 ? 8 : JOBS ))
# One build at a time per prefix (ctest and scripts/test.sh may both ask).
exec 9>"$PREFIX.lock"
flock 9
# The build script must be named by one absolute, physical path: it hashes
# its own name into the stamp after changing into its directory.
bash "$SRC/build.sh" "$PREFIX" --jobs "$JOBS"
