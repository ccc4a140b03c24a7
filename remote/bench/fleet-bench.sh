#!/bin/sh
# The fleet benchmark (run by hand, not in CI): N recorders against N
# simulators on loopback, one broker, for SECONDS, with publishing, and beside
# them the same fleet without it. Says whether every record arrived and each
# recorder's CPU with publishing against its twin's (the target: within 1.2 times).
#
#   remote/bench/fleet-bench.sh [BUILD_DIR] [N=20] [SECONDS=300]
set -eu
build=${1:-build}
n=${2:-20}
seconds=${3:-300}
cli=$build/bin/kalvora-cli
sim=$build/bin/kalvora-devsim
work=$(mktemp -d)
pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
free_udp() { /usr/bin/python3 -c 'import socket; s=socket.socket(type=socket.SOCK_DGRAM); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
# user+system CPU seconds of a recorder while it lives, all its threads, to the
# nanosecond (the clock ticks of /proc/PID/stat are too coarse for a ratio)
cpu_of() { cat "/proc/$1/task/"*/schedstat | awk '{ s += $1 } END { printf "%.4f\n", s / 1e9 }'; }

export KALVORA_SETTINGS_DIR=$work/settings
mkdir -p "$KALVORA_SETTINGS_DIR"

broker_port=$(free_port)
printf 'listener %s 127.0.0.1\nallow_anonymous true\nmax_queued_messages 0\n' "$broker_port" > "$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" > "$work/broker.log" 2>&1 &
pids="$pids $!"
sleep 1
mosquitto_sub -h 127.0.0.1 -p "$broker_port" -q 1 -t 'kalvora/+/record' -F '%t %p' > "$work/records.txt" &
pids="$pids $!"

sim_ports=""  # PLAIN/MQTT: the twins' simulators, the same scenario and seed
i=1
while [ "$i" -le "$n" ]; do
    a=$(free_udp)
    "$sim" --port "$a" --scenario club --seed "$i" > /dev/null 2>&1 &
    pids="$pids $!"
    b=$(free_udp)
    "$sim" --port "$b" --scenario club --seed "$i" > /dev/null 2>&1 &
    pids="$pids $!"
    sim_ports="$sim_ports $a/$b"
    i=$((i + 1))
done
sleep 1

# Both fleets run at once, each recorder beside its twin: what the machine
# does meanwhile (other programs, the clock's pace) weighs on both alike.
mkdir -p "$work/plain" "$work/mqtt"
recorders=""
i=1
for port in $sim_ports; do
    "$cli" record --device "127.0.0.1:${port%/*}" -o "$work/plain/stage$i.leq" --seconds "$seconds" --quiet \
        > "$work/plain/stage$i.out" 2>&1 &
    recorders="$recorders plain/$!"
    "$cli" record --device "127.0.0.1:${port#*/}" -o "$work/mqtt/stage$i.leq" --seconds "$seconds" --quiet \
        --mqtt "127.0.0.1:$broker_port" --logger-name "stage$i" > "$work/mqtt/stage$i.out" 2>&1 &
    recorders="$recorders mqtt/$!"
    i=$((i + 1))
done
sleep $((seconds - 3))
for r in $recorders; do
    name=${r%%/*}
    cpu_of "${r##*/}" >> "$work/$name/cpu.txt"
done
for r in $recorders; do
    wait "${r##*/}" || echo "a recorder of the ${r%%/*} fleet failed: $(head -c 300 "$work/${r%%/*}"/*.out)" >&2
done
sleep 2

plain=$(awk '{ s += $1 } END { print s / NR }' "$work/plain/cpu.txt")
mqtt=$(awk '{ s += $1 } END { print s / NR }' "$work/mqtt/cpu.txt")
worst=$(paste "$work/plain/cpu.txt" "$work/mqtt/cpu.txt" | awk '$1 > 0 { r = $2 / $1; if (r > m) m = r } END { print m }')
missing=0
i=1
while [ "$i" -le "$n" ]; do
    count=$("$cli" info "$work/mqtt/stage$i.leq" --json | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["header"]["recordCount"])')
    got=$(grep "^kalvora/stage$i/record " "$work/records.txt" | grep -o '"index":[0-9]*' | sort -u | wc -l)
    if [ "$got" -ne "$count" ]; then
        echo "stage$i: $got of $count records arrived"
        missing=1
    fi
    i=$((i + 1))
done
echo "recorders: $n, seconds: $seconds"
paste "$work/plain/cpu.txt" "$work/mqtt/cpu.txt" |
    awk '{ printf "stage%d: %.3f s without publishing, %.3f s with it, ratio %s\n", NR, $1, $2, ($1 > 0 ? sprintf("%.2f", $2 / $1) : "-") }'
mean=$(awk -v a="$plain" -v b="$mqtt" 'BEGIN { printf "%.3f", b / a }')
echo "CPU per recorder: $plain s without publishing, $mqtt s with it (the fleet's ratio $mean); the worst recorder's ratio $worst (target 1.2)"
[ "$missing" -eq 0 ] && echo "every record arrived"
awk -v w="$worst" 'BEGIN { exit !(w <= 1.2) }' && [ "$missing" -eq 0 ]
