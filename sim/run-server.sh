#!/usr/bin/env bash
# Runs a complete simulated server and shows what a management tool sees:
# the fixture host rack5 copied into a fresh root under the build tree, the
# syslog sink, snmptrapd, snmpd as AgentX master, kelmsim (the simulated
# management processor) and the agent on its "kelmio:" channel. It queries the
# agent through snmpd, has the processor send an event text, prints the traps
# snmptrapd received, and stops everything it started (also on Ctrl-C).
#
#   sim/run-server.sh            (after building into build/)
#   BUILD=other-build sim/run-server.sh
set -euo pipefail

# The agent under test and what to ask it for: veskhelper on a generation-4
# server (release 6.7.0 of the hypervisor).
AGENT="${AGENT:-agent/veskhelper}"   # relative to the build tree
AGENT_ARGS=(-f)
AGENT_ENV=(VESK_UNAME_SYSNAME=VMkernel VESK_UNAME_RELEASE=6.7.0 "VESK_UNAME_VERSION=#1 SMP Release build-17700523")
GET_OIDS=(.1.3.6.1.4.1.232.11.2.2.1.0 .1.3.6.1.4.1.232.11.2.2.13.0 .1.3.6.1.4.1.232.11.2.7.3.0)
WALK_OID=.1.3.6.1.4.1.232

cd "$(dirname "$0")/.."
SRC=$(pwd)
BUILD=$(cd "${BUILD:-build}" && pwd)
HOST=${HOST:-rack4}
ROOT=$BUILD/sim-server
TIME_SCALE=${VESK_TIME_SCALE:-10}
SNMPD_MODULES="system_mib,snmpNotifyTable,snmpNotifyFilterTable,snmpNotifyFilterProfileTable,target_counters,vacm_vars,usmUser"

KELMSIM=$BUILD/sim/kelmsim/kelmsim
# Disk, SCSI, SAS and NIC device I/O of the agent go to the device simulator.
AGENT_ENV+=("VESK_DEVSIM=$BUILD/platform/devsim/libvesk_devsim.so")
KELMSIMCTL=$BUILD/sim/kelmsim/kelmsimctl
SINK=$BUILD/sim/syslogsink/vesk-syslogsink
SMBIOSGEN=$BUILD/sim/smbiosgen/vesk-smbiosgen
case "$AGENT" in /*) ;; *) AGENT=$BUILD/$AGENT ;; esac

for p in "$KELMSIM" "$KELMSIMCTL" "$SINK" "$AGENT"; do
  if [ ! -x "$p" ]; then
    echo "run-server: $p is not built (run scripts/demo.sh)" >&2
    exit 1
  fi
done

# The helpers, the host copied into the root and the peers.
. "$SRC/sim/server-lib.sh"
# ---- the agent -------------------------------------------------------------------
AGENT_LOG=$ROOT/sim/$(basename "$AGENT").out
echo "== starting $(basename "$AGENT") (VESK_ROOT=$ROOT, VESK_TIME_SCALE=$TIME_SCALE)"
start agent "$AGENT_LOG" \
  env VESK_ROOT="$ROOT" VESK_TIME_SCALE="$TIME_SCALE" PATH="$ROOT/bin:$PATH" "${SNMPENV[@]}" "${AGENT_ENV[@]}" \
  "$AGENT" "${AGENT_ARGS[@]}"
AGENT_PID=${PIDS[-1]}
wait_for "the agent's AgentX session" 30 grep -q '"dir":"in".*"pdu":3[,}]' "$JOURNAL"
# The agent's collector and recorder processes are stopped with it.
adopt_children "$AGENT_PID"
# Every module registered and its first data in: the agent's last start-up line.
wait_for "the agent's modules" 60 grep -q 'done with initialize' "$AGENT_LOG"
sleep 0.5

show_queries

echo "== the management processor sends an event text"
"$KELMSIMCTL" -r "$ROOT" event "Simulated processor event: chassis intrusion cleared" >/dev/null
for i in $(seq 50); do
  grep -q "chassis intrusion cleared" "$ROOT/sim/syslog.log" 2>/dev/null && break
  sleep 0.1
done
grep "chassis intrusion cleared" "$ROOT/sim/syslog.log" || echo "(not logged)"
"$KELMSIMCTL" -r "$ROOT" events

# ---- the CIM side ---------------------------------------------------------------
# The landed providers in cimbroker on the same root: the computer system,
# its chassis and firmware, one association followed, and a test alert whose
# trap mirror reaches snmptrapd.
CIMBROKER=$BUILD/sim/cimbroker/cimbroker
BASESERVER=$BUILD/VRQBaseServer/libVRQBaseServerProvider.so
if [ -x "$CIMBROKER" ] && [ -f "$BASESERVER" ]; then
  echo "== CIM: base-server provider in cimbroker"
  CS='VRQ_ComputerSystem.CreationClassName="VRQ_ComputerSystem",Name="'$HOST'"'
  env VESK_ROOT="$ROOT" VESK_TIME_SCALE="$TIME_SCALE" VRQ_HOSTNAME="$HOST" \
    VRQ_LOGFILE="$ROOT/sim/vrq.log" VRQ_TRAPJOURNAL="$ROOT/sim/vrq-traps.jsonl" \
    VRQ_TRAPSINK="127.0.0.1:$TRAP_PORT" VRQ_INDICATIONDB="$SRC/platform/VRQCommon/data/VRQIndicationDB.txt" \
    "${SNMPENV[@]}" "$CIMBROKER" -o "$ROOT/sim/cim.jsonl" --indications "$ROOT/sim/cim-indications.jsonl" \
    -e "load VRQBaseServer $BASESERVER VRQ_*" -e 'autostart VRQ_AutoStartBaseServer' \
    -e 'enum VRQ_ComputerSystem' -e 'enum VRQ_ComputerSystemChassis' -e 'enum VRQ_SystemFirmware' \
    -e "associators $CS assocClass=VRQ_RunningOS" -e 'subscribe VRQBaseServer' \
    -e "invoke $CS SendTestIndication EventID=uint32:101" -e 'tick' || true
  python3 - "$ROOT/sim/cim.jsonl" "$ROOT/sim/cim-indications.jsonl" <<'EOF2'
import json, sys
show = {"VRQ_ComputerSystem": ["Model", "SerialNumber", "IdentifyingNumber", "OperationalStatus"],
        "VRQ_ComputerSystemChassis": ["Manufacturer", "SerialNumber", "ChassisPackageType"],
        "VRQ_SystemFirmware": ["Caption", "VersionString", "ReleaseDate"],
        "VRQ_OperatingSystem": ["Caption", "LastBootUpTime"]}
for line in open(sys.argv[1]):
    j = json.loads(line)
    if "op" in j and "instance" in j:
        inst = j["instance"]
        props = inst["properties"]
        vals = ", ".join("%s=%s" % (k, json.dumps(props[k]["value"])) for k in show.get(inst["path"]["class"], []) if k in props)
        print("   %-11s %s: %s" % (j["op"], inst["path"]["text"], vals))
    elif j.get("op") == "invoke":
        print("   invoke %s -> rc %d, return %s" % (j["method"], j["rc"], json.dumps(j.get("return", {}).get("value"))))
for line in open(sys.argv[2]):
    p = json.loads(line)["instance"]["properties"]
    print("   indication %s: %s" % (p["EventID"]["value"], p["Summary"]["value"]))
EOF2
fi

echo "== traps received by snmptrapd"
for i in $(seq 50); do
  grep -q '^TRAP' "$ROOT/sim/trapd/traps.log" 2>/dev/null && break
  sleep 0.1
done
grep '^TRAP' "$ROOT/sim/trapd/traps.log" || echo "(none)"

echo "== the health log after a minute of simulated time"
# The recorder logs its boot, static and volume records once the collector's
# first usage sample is there, then its usage records every minute.
wait_for "the recorder's first record" 60 grep -q '"hl":{"hl":"log-blob"' "$JOURNAL" || true
sleep "$(python3 -c "print(60 / $TIME_SCALE + 0.5)")"
"$KELMSIMCTL" -r "$ROOT" hl-table | python3 -c 'import json, sys; a = json.load(sys.stdin); print(a.get("table", a))'

echo "== channel frames (kelmsim journal: direction, command, count)"
python3 - "$JOURNAL" <<'EOF'
import collections, json, sys
count = collections.Counter()
for line in open(sys.argv[1]):
    try:
        j = json.loads(line)
    except ValueError:
        continue
    if "dir" in j:
        count[(j["dir"], j["cmdx"])] += 1
for (d, c), n in sorted(count.items()):
    print("   %-3s %s %d" % (d, c, n))
EOF

echo "== stopping"
stop_all
echo "run-server: done (logs and journal kept in $ROOT/sim)"
