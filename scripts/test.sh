#!/usr/bin/env bash
# Builds everything and runs every test: the normal build (unit and end-to-end
# tests), the ASan+UBSan build (unit tests) and the clang fuzz build (bounded
# fuzz runs). Build trees: build/, build-asan/, build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
J=$(nproc)
CTEST_J=$(( J > 12 ? 12 : J ))

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$J"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON -DVESK_BENCH=OFF >/dev/null
cmake --build build-asan -j"$J"

fuzz=0
if command -v clang++ >/dev/null 2>&1; then
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ -DVESK_FUZZ=ON -DVESK_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j"$J"
  fuzz=1
fi

# sfcb, the real CIM broker of the sfcb tests (exit 77: no sources, they skip).
bash scripts/sfcb-build.sh build || [ $? -eq 77 ]

status=0
echo "== sanitizer run (ASan+UBSan): unit tests"
ctest --test-dir build-asan -L unit -j"$CTEST_J" --output-on-failure || status=1
if [ "$fuzz" = 1 ]; then
  echo "== fuzz run"
  ctest --test-dir build-fuzz -L fuzz -j"$CTEST_J" --output-on-failure --no-tests=ignore || status=1
fi
echo "== unit and end-to-end tests"
ctest --test-dir build -LE fuzz -j"$CTEST_J" --output-on-failure || status=1
exit $status
