#!/usr/bin/env bash
# Idle cost of the server against x11vnc, by hand (not part of CI):
#   bench/idle_cost.sh [SECONDS]
# On one private desktop (scripts/desktop-session.sh), first brimsol-server
# --headless with 3 logged-in, silent clients, then x11vnc with 3 idle viewers
# of the same still screen; for each, the processor time used over SECONDS
# (default 60) as a share of one core, and the resident memory at the end.
# x11vnc is installed from Debian as the peer of this benchmark only.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

if [[ "${IDLE_COST_INSIDE:-}" != 1 ]]; then
  scripts/install-deps.sh
  if ! command -v x11vnc >/dev/null; then
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends x11vnc
  fi
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF \
    -DZORVIK_BENCH=OFF >/dev/null
  cmake --build build/release --target brimsol-server
  IDLE_COST_INSIDE=1 exec scripts/desktop-session.sh "$0" "$seconds"
fi

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("", 0)); print(s.getsockname()[1])'
}

# measure NAME PID CLIENT-COMMAND...: starts the clients, waits until they are
# ready, lets everything settle for 2 s, then measures for $seconds.
measure() {
  local name=$1 pid=$2
  shift 2
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  "$@" "$((seconds + 10))" >"$fifo" &
  local clients=$!
  read -r ready <"$fifo"
  rm -f "$fifo"
  [[ "$ready" == ready ]] || { echo "$name: the clients did not connect" >&2; exit 1; }
  sleep 2
  local before after
  before=$(cpu_ticks "$pid")
  sleep "$seconds"
  after=$(cpu_ticks "$pid")
  awk -v name="$name" -v used=$((after - before)) -v ticks="$ticks" -v seconds="$seconds" \
    -v rss="$(rss_kib "$pid")" \
    'BEGIN { printf "%-16s CPU %6.3f %% of one core over %d s, RSS %6.1f MiB\n",
             name, 100 * used / ticks / seconds, seconds, rss / 1024 }'
  kill "$clients" 2>/dev/null || true
  wait "$clients" 2>/dev/null || true
}

work=$(mktemp -d)
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p -m 700 "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
port=$(free_port)
udp_port=$(free_port)
build/release/brimsol-server --headless --set password=idle-cost --set tcp_port="$port" \
  --set udp_port="$udp_port" --set max_connection=3 >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 200); do grep -q "serving on" "$work/server.log" && break; sleep 0.05; done
measure brimsol-server "$server" python3 bench/idle_clients.py brimsol idle-cost "$port" "$udp_port" 3
kill "$server"
wait "$server" || true

vnc_port=$(free_port)
x11vnc -display "$DISPLAY" -rfbport "$vnc_port" -nopw -forever -shared -quiet \
  -o "$work/x11vnc.log" >/dev/null 2>&1 &
vnc=$!
for _ in $(seq 200); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $vnc_port))" 2>/dev/null && break
  sleep 0.05
done
measure x11vnc "$vnc" python3 bench/idle_clients.py rfb "$vnc_port" 3
kill "$vnc"
wait "$vnc" || true
rm -rf "$work"
