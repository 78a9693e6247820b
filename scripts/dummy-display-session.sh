#!/usr/bin/env bash
# Runs a command against a private X server whose display modes can change:
#   scripts/dummy-display-session.sh COMMAND [ARGUMENT...]
# The server is Xorg with the dummy video driver (1024x768, with 800x600 and
# the driver's other modes), on a display number it picks itself; the command
# finds it through DISPLAY. It is stopped by PID. Exit status 77 when no such
# server is installed or it does not start (where tests skip), else the
# command's.
set -uo pipefail

if [[ $# -eq 0 ]]; then
  echo "usage: $0 COMMAND [ARGUMENT...]" >&2
  exit 2
fi
command -v Xorg >/dev/null 2>&1 || exit 77
[[ -f /usr/lib/xorg/modules/drivers/dummy_drv.so ]] || exit 77

session_dir=$(mktemp -d "${TMPDIR:-/tmp}/dummy-display.XXXXXX") || exit 1
cat >"$session_dir/dummy.conf" <<'CONF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 64000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1024x768" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync
  Modeline "800x600" 40.00 800 840 968 1056 600 601 605 628 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1024x768" "800x600"
    Virtual 1024 768
  EndSubSection
EndSection
CONF

Xorg -config "$session_dir/dummy.conf" -noreset -nolisten tcp -novtswitch -sharevts \
  -logfile "$session_dir/xorg.log" -displayfd 3 3>"$session_dir/display" >/dev/null 2>&1 </dev/null &
server_pid=$!

stop_server() {
  kill "$server_pid" 2>/dev/null
  for _ in $(seq 40); do
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -9 "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
  rm -rf "$session_dir"
}
trap 'stop_server; exit 130' INT
trap 'stop_server; exit 143' TERM

for _ in $(seq 300); do
  [[ -s "$session_dir/display" ]] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.05
done
if [[ ! -s "$session_dir/display" ]]; then
  stop_server
  exit 77
fi
DISPLAY=":$(head -n 1 "$session_dir/display")" "$@"
status=$?
stop_server
exit "$status"
