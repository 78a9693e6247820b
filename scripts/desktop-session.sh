#!/usr/bin/env bash
# Runs a command inside a private test desktop and returns its exit status:
#   scripts/desktop-session.sh COMMAND [ARGUMENT...]
# The desktop is Xvfb (1920x1080x24, a display number it picks itself), a session D-Bus,
# openbox and PulseAudio in user mode with one null sink ("test_sink"). The command finds
# them through DISPLAY, DBUS_SESSION_BUS_ADDRESS and PULSE_SERVER. Every session keeps
# its state (runtime, config, cache, home) in a temporary directory of its own, so several
# sessions run side by side; they are stopped by PID, in reverse order of start.
# DESKTOP_SESSION_KEEP=1 keeps the directory with the servers' logs.
set -uo pipefail

if [[ $# -eq 0 ]]; then
  echo "usage: $0 COMMAND [ARGUMENT...]" >&2
  exit 2
fi

session_dir=$(mktemp -d "${TMPDIR:-/tmp}/desktop-session.XXXXXX") || exit 1
session_names=()
session_pids=()
command_pid=

session_started() {  # session_started NAME PID
  session_names+=("$1")
  session_pids+=("$2")
}

wait_until() {  # wait_until SECONDS COMMAND...: polls every 50 ms
  local tries=$(($1 * 20))
  shift
  until "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [[ $tries -gt 0 ]] || return 1
    sleep 0.05
  done
}

stop_one() {  # stop_one NAME PID: SIGTERM, then SIGKILL after 2 s
  local name=$1 pid=$2
  kill "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
  for _ in $(seq 40); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "desktop-session: $name ($pid) ignored SIGTERM" >&2
    kill -9 "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
}

stop_session() {
  local i
  [[ -n "$command_pid" ]] && stop_one command "$command_pid"
  command_pid=
  for ((i = ${#session_pids[@]} - 1; i >= 0; i--)); do
    stop_one "${session_names[$i]}" "${session_pids[$i]}"
  done
  session_names=()
  session_pids=()
  if [[ "${DESKTOP_SESSION_KEEP:-0}" == 1 ]]; then
    echo "desktop-session: logs kept in $session_dir" >&2
  else
    rm -rf "$session_dir"
  fi
}

fail_start() {  # fail_start WHAT LOG
  echo "desktop-session: $1 did not start" >&2
  [[ -f "$2" ]] && tail -n 20 "$2" >&2
  stop_session
  exit 1
}

trap 'stop_session; exit 130' INT
trap 'stop_session; exit 143' TERM
trap 'stop_session; exit 129' HUP

export XDG_RUNTIME_DIR=$session_dir/run
export PULSE_RUNTIME_PATH=$XDG_RUNTIME_DIR/pulse
export XDG_CONFIG_HOME=$session_dir/config
export XDG_CACHE_HOME=$session_dir/cache
export XDG_DATA_HOME=$session_dir/data
export XDG_STATE_HOME=$session_dir/state
export HOME=$session_dir/home
mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$PULSE_RUNTIME_PATH" "$HOME"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME"
export NO_AT_BRIDGE=1           # no accessibility bus
# The engine's dialogs and message boxes stay headless (traced, declining)
# unless the command asks for them on this desktop with ZORVIK_HEADLESS=0.
export ZORVIK_HEADLESS="${ZORVIK_HEADLESS:-1}"
export GSETTINGS_BACKEND=memory # no dconf
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS PULSE_SERVER XAUTHORITY

# The X server picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset \
  3>"$session_dir/display" >"$session_dir/xvfb.log" 2>&1 </dev/null &
session_started Xvfb $!
wait_until 15 test -s "$session_dir/display" || fail_start Xvfb "$session_dir/xvfb.log"
export DISPLAY=":$(head -n 1 "$session_dir/display")"

# The session bus comes before anything that speaks D-Bus, so nothing launches one of its own.
dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus" --print-address=3 \
  3>"$session_dir/dbus.address" >"$session_dir/dbus.log" 2>&1 </dev/null &
session_started dbus-daemon $!
wait_until 15 test -s "$session_dir/dbus.address" || fail_start dbus-daemon "$session_dir/dbus.log"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$session_dir/dbus.address")
export DBUS_SESSION_BUS_ADDRESS

# The window manager keeps the client list and the active window.
openbox --sm-disable >"$session_dir/openbox.log" 2>&1 </dev/null &
session_started openbox $!
window_manager_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_until 15 window_manager_ready || fail_start openbox "$session_dir/openbox.log"
# It names itself before it handles its first events: a window of the script's own must
# have come into its client list and gone again before the command makes windows.
manages_clients() { xprop -root _NET_CLIENT_LIST | grep -q 'window id # 0x'; }
window_manager_serves() {
  xmessage -name desktop-session-probe probe >/dev/null 2>&1 </dev/null &
  local probe=$!
  wait_until 10 manages_clients
  local managed=$?
  kill "$probe" 2>/dev/null
  wait "$probe" 2>/dev/null
  [[ $managed -eq 0 ]] && wait_until 10 not manages_clients
}
not() { ! "$@"; }
wait_until 30 window_manager_serves || fail_start openbox "$session_dir/openbox.log"

# Sound: no hardware modules, one null sink whose monitor source records what is played.
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
  --log-target="file:$session_dir/pulse.log" \
  -L module-native-protocol-unix \
  -L "module-null-sink sink_name=test_sink rate=48000 channels=2" \
  >/dev/null 2>&1 </dev/null &
session_started pulseaudio $!
export PULSE_SERVER=unix:$PULSE_RUNTIME_PATH/native
wait_until 15 pactl info || fail_start pulseaudio "$session_dir/pulse.log"
pactl set-default-sink test_sink

# A command still running after ZORVIK_HANG_REPORT_SECONDS (default 840, before the
# tests' time-out of 900) prints the stack of every thread of its processes, so that
# a hang leaves where it stood in the test's output.
process_tree() {  # process_tree PID: the process and its descendants
  local child
  echo "$1"
  for child in $(pgrep -P "$1"); do process_tree "$child"; done
}
report_hang() {  # report_hang PID SECONDS
  local pid sleeper
  trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
  sleep "$2" </dev/null >/dev/null 2>&1 &
  sleeper=$!
  wait "$sleeper"
  kill -0 "$1" 2>/dev/null && command -v gdb >/dev/null || exit 0
  echo "desktop-session: the command still runs after $2 s; its threads:" >&2
  for pid in $(process_tree "$1"); do
    echo "--- process $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2
    gdb -batch -nx -p "$pid" -ex "thread apply all bt 40" </dev/null 2>/dev/null | grep -E '^(Thread|#)' >&2
  done
}

# In the background, so that a signal to this script stops the desktop at once; the
# redirection keeps the caller's standard input for the command.
"$@" <&0 &
command_pid=$!
report_hang "$command_pid" "${ZORVIK_HANG_REPORT_SECONDS:-840}" </dev/null &
reporter_pid=$!
wait "$command_pid"
status=$?
command_pid=
kill "$reporter_pid" 2>/dev/null
wait "$reporter_pid" 2>/dev/null
stop_session
exit "$status"
