#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the simulated server need.
# Idempotent: does nothing when all packages are present.
set -euo pipefail
PKGS=(
  build-essential cmake pkg-config g++ clang libclang-rt-14-dev
  libsnmp-dev snmpd snmp snmptrapd
  libhbaapi-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev pci.ids
  python3 jq procps
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
exit 0
