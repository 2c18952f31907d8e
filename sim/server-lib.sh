# Sourced by the simulated-server scripts (sim/run-server*.sh): process
# helpers that stop everything by pid, the fixture host $HOST copied into
# $ROOT (prepare_root, when defined, changes it before anything starts), the
# syslog sink, snmptrapd, snmpd as AgentX master and kelmsim.
# Needs SRC, BUILD, HOST, ROOT, SINK, SMBIOSGEN, KELMSIM and SNMPD_MODULES.
PIDS=()
NAMES=()
# alive PID: the process exists and is not a zombie (the agent does not reap
# its collector and recorder).
alive() { [ -r "/proc/$1/stat" ] && ! grep -q '^[0-9]* (.*) Z ' "/proc/$1/stat" 2>/dev/null; }
stop_all() {
  local i pid n
  for (( i=${#PIDS[@]}-1; i>=0; i-- )); do
    pid=${PIDS[$i]}
    kill -TERM "$pid" 2>/dev/null || continue
    for n in $(seq 50); do
      alive "$pid" || break
      sleep 0.1
    done
    if alive "$pid"; then
      echo "run-server: ${NAMES[$i]} ($pid) did not stop; killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
  done
  PIDS=()
  NAMES=()
}
trap stop_all EXIT
trap 'echo; echo "run-server: interrupted"; exit 130' INT TERM

# start NAME LOG COMMAND...: runs COMMAND in the background with no input.
start() {
  local name=$1 log=$2
  shift 2
  "$@" </dev/null >>"$log" 2>&1 &
  PIDS+=($!)
  NAMES+=("$name")
}

# wait_for WHAT SECONDS TEST...: polls TEST until it holds.
wait_for() {
  local what=$1 secs=$2 i
  shift 2
  for (( i=0; i<secs*20; i++ )); do
    if "$@"; then return 0; fi
    sleep 0.05
  done
  echo "run-server: $what did not come up" >&2
  return 1
}

free_udp_port() {
  python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
udp_bound() { grep -qi ":$(printf '%04X' "$1") " /proc/net/udp; }

# ---- the host ------------------------------------------------------------------
rm -rf "$ROOT"
mkdir -p "$ROOT"
cp -a "$SRC/sim/host/hosts/$HOST/." "$ROOT/"
find "$ROOT" -name .keep -type f -delete
# The host's vendor libraries are the stand-ins of this build.
if [ -f "$ROOT/opt/fcen64/hba.conf" ]; then
  sed -i "s|@BUILD@|$BUILD|g" "$ROOT/opt/fcen64/hba.conf"
fi
mkdir -p "$ROOT/bin" "$ROOT/sbin" "$ROOT/dev" "$ROOT/tmp" "$ROOT/sim/nvram" "$ROOT/sim/snmp"
if [ -d "$ROOT/sim/cmd" ]; then
  for d in "$ROOT"/sim/cmd/*/; do
    [ -d "$d" ] && ln -sf "$SRC/sim/host/bin/fakecmd" "$ROOT/bin/$(basename "$d")"
  done
fi
ln -sf "$SRC/sim/host/bin/fakecmd" "$ROOT/sbin/localcli"
if [ -f "$ROOT/sim/smbios.desc" ] && [ -x "$SMBIOSGEN" ]; then
  mkdir -p "$ROOT/vmfs/devices/char/mem"
  "$SMBIOSGEN" "$ROOT/sim/smbios.desc" "$ROOT/vmfs/devices/char/mem/smbios"
fi
# The caller's changes to the root before anything starts.
if declare -F prepare_root >/dev/null; then prepare_root; fi

SNMPENV=(MIBS= MIBDIRS=/nonexistent SNMPCONFPATH="$ROOT/sim/snmp" SNMP_PERSISTENT_DIR="$ROOT/sim/snmp" HOME="$ROOT/sim/snmp")
AGENTX=$ROOT/sim/agentx.sock
if [ ${#AGENTX} -ge 108 ]; then
  echo "run-server: the AgentX socket path $AGENTX is too long for snmpd; use a shorter BUILD" >&2
  exit 1
fi

echo "== simulated server $HOST in $ROOT"

# ---- peers -------------------------------------------------------------------
start syslog "$ROOT/sim/syslogsink.out" \
  "$SINK" --socket "$ROOT/dev/log" --out "$ROOT/sim/syslog.log" --ready "$ROOT/sim/syslogsink.ready"
wait_for "the syslog sink" 10 test -e "$ROOT/sim/syslogsink.ready"

# start_trapd DIR ADDRESS PORT: snmptrapd on udp:ADDRESS:PORT logging one line
# per trap to DIR/traps.log.
start_trapd() {
  local dir=$1 addr=$2 port=$3
  mkdir -p "$dir"
  cat >"$dir/snmptrapd.conf" <<EOF
disableAuthorization yes
doNotRetainNotificationLogs yes
format2 TRAP %P | %V, | %v\n
format1 TRAP v1 %N %w %q %P | %V, | %v\n
EOF
  start snmptrapd "$dir/snmptrapd.out" \
    env "${SNMPENV[@]}" snmptrapd -f -C -c "$dir/snmptrapd.conf" -On -n \
    -Lf "$dir/traps.log" "udp:$addr:$port"
  wait_for "snmptrapd on $addr:$port" 10 udp_bound "$port"
}
TRAP_PORT=$(free_udp_port)
start_trapd "$ROOT/sim/trapd" 127.0.0.1 "$TRAP_PORT"

SNMP_PORT=$(free_udp_port)
mkdir -p "$ROOT/sim/snmpd"
cat >"$ROOT/sim/snmpd/snmpd.conf" <<EOF
agentaddress udp:127.0.0.1:$SNMP_PORT
rocommunity public 127.0.0.1
master agentx
agentXSocket $AGENTX
agentXPerms 0600 0700
sysName $HOST
trap2sink 127.0.0.1:$TRAP_PORT public
dontLogTCPWrappersConnects yes
EOF
start snmpd "$ROOT/sim/snmpd/snmpd.out" \
  env "${SNMPENV[@]}" snmpd -f -C -c "$ROOT/sim/snmpd/snmpd.conf" -Lf "$ROOT/sim/snmpd/snmpd.log" \
  -I "$SNMPD_MODULES"
wait_for "snmpd" 15 bash -c "grep -qi ':$(printf '%04X' "$SNMP_PORT") ' /proc/net/udp && test -S '$AGENTX'"
echo "   snmpd: udp:127.0.0.1:$SNMP_PORT, AgentX master on $AGENTX; snmptrapd: udp:127.0.0.1:$TRAP_PORT"

JOURNAL=$ROOT/sim/kelmsim.journal
start kelmsim "$ROOT/sim/kelmsim.out" \
  "$KELMSIM" --root "$ROOT" --agentx "$AGENTX" --journal "$JOURNAL" --ready "$ROOT/sim/kelmsim.ready"
wait_for "kelmsim" 10 test -e "$ROOT/sim/kelmsim.ready"
echo "   kelmsim: channel endpoints $ROOT/vmfs/devices/char/vmkdriver/kelmio-d0ccb0..15, journal $JOURNAL"


# adopt_children PID: PID's child processes are stopped with it.
adopt_children() {
  local child
  for child in $(pgrep -P "$1" || true); do
    PIDS+=("$child")
    NAMES+=("$(cat "/proc/$child/comm" 2>/dev/null || echo child)")
  done
}

snmp() { env "${SNMPENV[@]}" "$@"; }
# show_queries: snmpget of GET_OIDS and snmpwalk of WALK_OID through snmpd.
show_queries() {
  echo "== snmpget ${GET_OIDS[*]}"
  snmp snmpget -v2c -c public -On -t 2 -r 1 "udp:127.0.0.1:$SNMP_PORT" "${GET_OIDS[@]}" || true
  echo "== snmpwalk $WALK_OID"
  snmp snmpwalk -v2c -c public -On -t 2 -r 1 "udp:127.0.0.1:$SNMP_PORT" "$WALK_OID" || true
}
