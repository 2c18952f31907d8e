#!/usr/bin/env bash
# Runs the main job on the simulated server: builds, starts the simulated
# management processor, snmpd as AgentX master, snmptrapd and the sub-agent on
# a fixture host, and shows what a management tool sees.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
if [ -x sim/run-server.sh ]; then
  exec bash sim/run-server.sh "$@"
fi
echo "demo: the simulated server is not built yet"
