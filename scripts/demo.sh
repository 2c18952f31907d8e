#!/usr/bin/env bash
# Runs the main job on the simulated server: builds, starts the simulated
# management processor, snmpd as AgentX master, snmptrapd and the sub-agent on
# a fixture host, and shows what a management tool sees; then the same for
# veskd on the generation-5 server through dreltd's relay and reverse mode.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Quiet build: the full output goes to build/build.log; errors and a summary here.
log=build/build.log
if cmake --build build -j"$(nproc)" >"$log" 2>&1; then
  echo "demo: build done, $(grep -c "warning:" "$log" || true) warnings (log: $log)"
else
  grep -E -A3 "error|Error [0-9]" "$log" | head -n 60 >&2 || true
  echo "demo: build failed (full output: $log)" >&2
  exit 1
fi
if [ -x sim/run-server.sh ]; then
  bash sim/run-server.sh "$@"
  # The second demo: the generation-5 server, veskd through dreltd.
  exec bash sim/run-server-gen5.sh
fi
echo "demo: the simulated server is not built yet"
