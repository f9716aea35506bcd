#!/usr/bin/env bash
# Runs a command on a virtual X server of its own, so that parts of the display layer running side by
# side never meet in one clipboard, selection, focus or stacking order. The server picks a free display
# number itself (-displayfd), so no two starts race for one. Without Xvfb the command runs on the display
# it was given (and reports skipped where there is none).
set -u
command -v Xvfb >/dev/null 2>&1 || exec "$@"
geometry=${NORVAK_DISPLAY_SCREEN:-1920x1200x24}
numberfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp 3>"$numberfile" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$numberfile"' EXIT
# The wait ends when the server has said its number or has died, not after a fixed time: on a busy machine
# its start can take many seconds.
while kill -0 "$server" 2>/dev/null; do
  [ -s "$numberfile" ] && grep -q $'\n' "$numberfile" && break
  sleep 0.05
done
number=$(head -n 1 "$numberfile" | tr -dc 0-9)
if [ -z "$number" ]; then
  echo "own-x-server: the virtual X server did not start" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
status=$?
exit "$status"
