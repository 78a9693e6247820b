#!/usr/bin/env bash
# Builds the optimised program and runs it (arguments go to brimsol-server):
# on the user's display when one answers, with an icon in the notification
# area; otherwise headless on a display of its own (Xvfb 1920x1080x24 and
# openbox, the desktop it serves), which is stopped after the server ended.
# Stop the server with Ctrl-C (or SIGTERM): it saves its settings and ends
# with status 0. Options that only print or end at once (--help, the account
# commands) start no display. BRIMSOL_SERVER=PATH runs that program instead
# of building one.
#
# As a user other than root, the program can bind ports below 1024 (the
# defaults) only with the capability to: when its ports need it, the script
# gives it through sudo (as scripts/install-deps.sh installs packages), or
# ends before anything starts, saying what to do.
set -euo pipefail
cd "$(dirname "$0")/.."

needs_display=1
for argument in "$@"; do
  case $argument in
    --help | -h | --register-account | --register-account=* | --remove-host | --delete-account) needs_display=0 ;;
  esac
done

server=${BRIMSOL_SERVER:-}
if [[ -z "$server" ]]; then
  scripts/install-deps.sh
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=OFF >/dev/null
  cmake --build build/release --target brimsol-server
  server=build/release/brimsol-server
fi

# Gives the program the right to bind the ports of its settings (with the
# --set values given) when it lacks it; ends the script when it cannot.
grant_port_right() {
  local status=0 message
  message=$("$server" --check-ports "$@" 2>&1) || status=$?
  # Taken ports, and anything else, are the start's to report.
  [[ $status -eq 3 ]] || return 0
  local program
  program=$(realpath "$server")
  if command -v sudo >/dev/null 2>&1; then
    # sudo asks for the password only where one can be typed.
    local sudo_cmd=(sudo)
    [[ -t 0 ]] || sudo_cmd=(sudo -n)
    echo "brimsol-server needs the right to bind ports below 1024: sudo setcap cap_net_bind_service=+ep $program" >&2
    if "${sudo_cmd[@]}" setcap cap_net_bind_service=+ep "$program" && "$server" --check-ports "$@" >/dev/null 2>&1; then
      return 0
    fi
  fi
  echo "$message" >&2
  exit 1
}
if [[ $needs_display == 1 && $(id -u) -ne 0 ]]; then
  grant_port_right "$@"
fi

if [[ $needs_display == 0 ]] || { [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; }; then
  exec "$server" "$@"
fi

state=$(mktemp -d "${TMPDIR:-/tmp}/brimsol-display.XXXXXX")
pids=()
stop_display() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null || true
    wait "${pids[$i]}" 2>/dev/null || true
  done
  rm -rf "$state"
}
trap stop_display EXIT

wait_for() {  # wait_for COMMAND...: up to 15 s
  for _ in $(seq 300); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}

# The display and the window manager run in process groups of their own
# (started as jobs with job control on): a Ctrl-C at the terminal reaches the
# server alone, which then ends while its display still answers. They stay in
# the script's session, so the scheduler weighs them with the rest of it: in a
# session of their own a loaded machine could starve them for many seconds.
start_job() {  # start_job COMMAND...: in the background, stopped at the end
  set -m
  "$@" &
  pids+=($!)
  set +m
}
echo "No display answers: starting Xvfb and openbox for the server."
start_job Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$state/display" \
  >"$state/xvfb.log" 2>&1 </dev/null
wait_for test -s "$state/display" || { cat "$state/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$state/display")"
# The window manager gives up at once on a display that does not answer
# (one busy starting, or one that ended): it starts once this one answers.
wait_for xdpyinfo || { cat "$state/xvfb.log" >&2; exit 1; }
start_job openbox --sm-disable >"$state/openbox.log" 2>&1 </dev/null
window_manager_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for window_manager_ready || { cat "$state/openbox.log" >&2; exit 1; }
echo "The desktop served is DISPLAY=$DISPLAY: start a program on it with DISPLAY=$DISPLAY PROGRAM &"

# The server takes the exit signals itself (a Ctrl-C reaches it from the
# terminal too); the script hands on what it is sent and waits for it to end.
"$server" --headless "$@" <&0 &
server_pid=$!
for signal in INT TERM HUP; do
  trap "kill -$signal \"\$server_pid\" 2>/dev/null || true" "$signal"
done
while kill -0 "$server_pid" 2>/dev/null; do
  wait "$server_pid" || true
done
wait "$server_pid" && status=0 || status=$?
exit "$status"
