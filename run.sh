#!/usr/bin/env bash
# Runs the whole terminal on this machine: installs what the build needs,
# builds, lays the terminal image out in a device root of its own, starts the
# back-end peer on loopback with the demo scenario and starts Telvane.exe.
# With a display the live view opens; without one the terminal runs headless
# and is driven with tools/terminalctl. Ctrl+C (or closing the live view)
# ends everything this script started.
#
#   ./run.sh            build (if needed) and run
#   ./run.sh --no-build run what was built before
#
# Demo users (any password): tally clerk 100001, driver 100002, courier 200001.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${TERMINAL_RUN_BUILD:-$here/build/run}
root=${TERMINAL_RUN_ROOT:-$build/device-root}
scenario=$here/testpeers/backend/scenarios/demo.json

if [ "${1:-}" != "--no-build" ]; then
  "$here/scripts/deps.sh"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"${TERMINAL_JOBS:-$(nproc)}"
fi
[ -x "$build/image/ZRPda/Telvane.exe" ] || { echo "no terminal image in $build/image" >&2; exit 1; }

# A fresh device root: the terminal image and nothing else.
rm -rf "$root"
mkdir -p "$root"
for folder in ZRPda Windows; do
  [ -d "$build/image/$folder" ] && cp -a "$build/image/$folder" "$root/"
done

peer_pid=""
terminal_pid=""
# Processes running a program of this device root (pids the layer listed,
# checked against what they run, so a reused pid is never touched).
terminal_pids() {
  local entry pid exe
  for entry in "$root"/.oslayer/proc/*; do
    [ -e "$entry" ] || continue
    pid=$(basename "$entry")
    case "$pid" in *[!0-9]*) continue ;; esac
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
    case "$exe" in "$root"/*) echo "$pid" ;; esac
  done
}
cleanup() {
  trap - EXIT INT TERM
  if [ -n "$terminal_pid" ] && kill -0 "$terminal_pid" 2>/dev/null; then
    kill -TERM "$terminal_pid" 2>/dev/null || true
  fi
  # Every process of this device root (the launcher, an updater it started).
  for pid in $(terminal_pids); do kill -TERM "$pid" 2>/dev/null || true; done
  [ -n "$peer_pid" ] && kill -TERM "$peer_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# The back-end peer on a free loopback port; its first line is the port.
fifo=$(mktemp -u)
mkfifo "$fifo"
python3 "$here/testpeers/backend/server.py" --port 0 --scenario "$scenario" \
  --record "$build/peer-record.jsonl" --store "$build/peer-uploads" --idle 86400 >"$fifo" &
peer_pid=$!
read -r port <"$fifo"
rm -f "$fifo"
echo "back-end peer on 127.0.0.1:$port (requests in $build/peer-record.jsonl)"

# The terminal's servers all point at the peer.
printf '[SERVER_ADDRESS]\r\nKARNIP=127.0.0.1\r\nKARNPORT=%s\r\nQVSIP=127.0.0.1\r\nQVSPORT=%s\r\nPDAIP=127.0.0.1\r\nPDAPORT=%s\r\nSERVERINDEX=0\r\n' \
  "$port" "$port" "$port" >"$root/ZRPda/McConfig.ini"

export TERMINAL_ROOT="$root"
ctl="$build/tools/terminalctl"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  export TERMINAL_LIVEVIEW=1
  echo "starting the terminal with its live view (close it or press Ctrl+C to stop)"
else
  echo "no display: the terminal runs headless"
fi
"$root/ZRPda/Telvane.exe" &
terminal_pid=$!

# Wait for the automation socket, then for the login view.
for _ in $(seq 1 100); do
  [ -S "$root/.oslayer/automation.sock" ] && break
  sleep 0.1
done
if [ -z "${TERMINAL_LIVEVIEW:-}" ]; then
  sleep 3
  if "$ctl" screenshot "$build/login-view.png" >/dev/null 2>&1; then
    echo "login view: $build/login-view.png"
  fi
  cat <<EOF

Drive the terminal from another shell:
  export TERMINAL_ROOT=$root
  $ctl windows                 # what is on the screen (class, id, text, place)
  $ctl tap-id 204; $ctl type 100001   # the user field
  $ctl tap-id 203; $ctl type 1234     # the password field
  $ctl tap-id 1                # the login button
  $ctl boxes                   # message boxes; "$ctl answer IDNO" declines the update offer
  $ctl tap-text 注销            # a menu entry or button by its text
  $ctl screenshot shot.png     # the screen as PNG
Demo users (any password): tally clerk 100001, driver 100002, courier 200001.
Press Ctrl+C here to stop.
EOF
fi
# The terminal runs as long as a process of its device root does: the
# launcher hands over to the updater, which starts the launcher again.
wait "$terminal_pid" || true
terminal_pid=""
while [ -n "$(terminal_pids)" ]; do sleep 1; done
