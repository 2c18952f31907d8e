#!/usr/bin/env bash
# Runs the generation-5 simulated server and shows veskd through dreltd: the
# fixture host rack5 in a fresh root under the build tree, the syslog sink,
# snmptrapd, snmpd as AgentX master, kelmsim, dreltd's forward relay on
# /var/agentx/bmc and veskd on it. It queries veskd through snmpd (relay,
# channel, kelmsim, snmpd), turns on dreltd's reverse mode and shows veskd's
# test trap arriving as an SNMPv1 trap at snmp.xml's destination, then stops
# everything it started by pid (also on Ctrl-C).
#
#   sim/run-server-gen5.sh        (after building into build/)
#   BUILD=other-build sim/run-server-gen5.sh
set -euo pipefail

cd "$(dirname "$0")/.."
SRC=$(pwd)
BUILD=$(cd "${BUILD:-build}" && pwd)
HOST=rack5
ROOT=$BUILD/sim-gen5
TIME_SCALE=${VESK_TIME_SCALE:-10}
SNMPD_MODULES="system_mib,snmpNotifyTable,snmpNotifyFilterTable,snmpNotifyFilterProfileTable,target_counters,vacm_vars,usmUser"
KELMSIM=$BUILD/sim/kelmsim/kelmsim
SINK=$BUILD/sim/syslogsink/vesk-syslogsink
SMBIOSGEN=$BUILD/sim/smbiosgen/vesk-smbiosgen
VESKD=$BUILD/veskd/veskd
DRELTD=$BUILD/dreltd/dreltd
STORELIB=$BUILD/platform/storelib/libstorelib.so
AGENT_ENV=(VESK_UNAME_SYSNAME=VMkernel VESK_UNAME_RELEASE=6.7.0 "VESK_UNAME_VERSION=#1 SMP Release build-17700523"
           "VESK_DEVSIM=$BUILD/platform/devsim/libvesk_devsim.so")
GET_OIDS=(.1.3.6.1.4.1.232.11.1.1.0 .1.3.6.1.4.1.232.11.2.2.4.0 .1.3.6.1.4.1.232.11.2.7.3.0)
WALK_OID=.1.3.6.1.4.1.232.11.1
# snmp.xml's trap destination: a loopback address of the demo's own, port 162.
REV_ADDR=${REV_ADDR:-127.0.5.1}

for p in "$KELMSIM" "$SINK" "$VESKD" "$DRELTD" "$STORELIB"; do
  if [ ! -x "$p" ]; then
    echo "run-server-gen5: $p is not built (run scripts/demo.sh)" >&2
    exit 1
  fi
done

# The destination, veskd's test trap every 30 s (little-endian NVRAM value)
# and the RAID management library stand-in (its controller: sim/storelib.json).
prepare_root() {
  sed -i "s|<targets>.*</targets>|<targets>$REV_ADDR@162 public</targets>|" "$ROOT/etc/vmware/snmp.xml"
  printf '\036\000\000\000' >"$ROOT/sim/nvram/XRHVM8"
  cp "$STORELIB" "$ROOT/opt/vesk/libstorelib.so"
}
. "$SRC/sim/server-lib.sh"

# dreltd runs as daemons: its processes are those named dreltd* of this root.
dreltd_pids() {
  local d
  for d in /proc/[0-9]*; do
    case "$(cat "$d/comm" 2>/dev/null)" in dreltd*) ;; *) continue ;; esac
    { tr '\0' '\n' <"$d/environ"; } 2>/dev/null | grep -qx "VESK_ROOT=$ROOT" && echo "${d#/proc/}"
  done
  return 0
}
stop_everything() {
  local p
  for p in $(dreltd_pids); do
    PIDS+=("$p")
    NAMES+=(dreltd)
  done
  stop_all
}
trap stop_everything EXIT

start_trapd "$ROOT/sim/trapd162" "$REV_ADDR" 162
echo "   snmptrapd for snmp.xml's destination: udp:$REV_ADDR:162"

PRODUCT_ENV=(VESK_ROOT="$ROOT" VESK_TIME_SCALE="$TIME_SCALE" PATH="$ROOT/bin:$PATH" "${SNMPENV[@]}" "${AGENT_ENV[@]}")
product() { env "${PRODUCT_ENV[@]}" "$@"; }

echo "== dreltd: the forward relay on $ROOT/var/agentx/bmc"
product "$DRELTD" </dev/null >>"$ROOT/sim/dreltd.out" 2>&1
wait_for "dreltd's relay socket" 10 test -S "$ROOT/var/agentx/bmc"

echo "== starting veskd (VESK_ROOT=$ROOT, VESK_TIME_SCALE=$TIME_SCALE)"
start veskd "$ROOT/sim/veskd.out" env "${PRODUCT_ENV[@]}" "$VESKD" -f
VESKD_PID=${PIDS[-1]}
# Its Register crossed the relay and the channel.
wait_for "veskd's AgentX session" 30 grep -q '"dir":"in".*"pdu":3[,}]' "$JOURNAL"
sleep 1
adopt_children "$VESKD_PID"

show_queries
echo "== veskd's SAS host-controller table, from the RAID management library"
snmp snmpwalk -v2c -c public -On -t 2 -r 0 "udp:127.0.0.1:$SNMP_PORT" .1.3.6.1.4.1.232.5.5.1.1 || true

echo "== dreltd -E: reverse mode"
product "$DRELTD" -E </dev/null 2>&1 | tee -a "$ROOT/sim/dreltd.out"
# veskd links to the reverse proxy on a later pass (requests drive its passes).
for i in $(seq 100); do
  grep -q '^TRAP v1' "$ROOT/sim/trapd162/traps.log" 2>/dev/null && break
  snmp snmpget -v2c -c public -On -t 1 -r 0 "udp:127.0.0.1:$SNMP_PORT" .1.3.6.1.2.1.2.1.0 >/dev/null 2>&1 || true
  sleep 0.2
done
grep -h "Drelt Reverse Proxy" "$ROOT/sim/syslog.log" || true
echo "== the test trap as snmptrapd on $REV_ADDR:162 received it (SNMPv1)"
grep -m 1 '^TRAP v1' "$ROOT/sim/trapd162/traps.log" || echo "(none)"
echo "== the same Notify through snmpd (SNMPv2c)"
grep -m 1 '232.0.11003' "$ROOT/sim/trapd/traps.log" || echo "(none)"

echo "== dreltd -D"
product "$DRELTD" -D </dev/null 2>&1 | tee -a "$ROOT/sim/dreltd.out"

echo "== stopping"
stop_everything
echo "run-server-gen5: done (logs and journal kept in $ROOT/sim)"
