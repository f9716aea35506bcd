#!/usr/bin/env bash
# Parts of the display layer started side by side each get an X server of their own, never the display
# they were started from, and the server is gone when the part ends.
set -u
script=${1:?own-x-server.sh}
command -v Xvfb >/dev/null 2>&1 || { echo "no Xvfb: skipped"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# The socket's inode names this server's socket: once it has gone, another suite's server may take the
# same display number, with a socket of its own.
probe='echo "$DISPLAY"; [ -S "/tmp/.X11-unix/X${DISPLAY#:}" ] && echo listening && stat -c %i "/tmp/.X11-unix/X${DISPLAY#:}"; sleep 1'
for i in 1 2 3 4; do
  DISPLAY=:99 bash "$script" sh -c "$probe" >"$dir/$i" 2>&1 &
done
wait
fail=0
seen=()
for i in 1 2 3 4; do
  display=$(head -n 1 "$dir/$i")
  if [[ ! "$display" =~ ^:[0-9]+$ || "$display" == ":99" ]]; then echo "part $i ran on '$display'"; fail=1; fi
  grep -qx listening "$dir/$i" || { echo "part $i: no X server listening on $display"; fail=1; }
  for other in "${seen[@]}"; do [ "$other" == "$display" ] && { echo "two parts shared $display"; fail=1; }; done
  seen+=("$display")
  socket="/tmp/.X11-unix/X${display#:}"
  inode=$(sed -n 3p "$dir/$i")
  [ -S "$socket" ] && [ "$(stat -c %i "$socket" 2>/dev/null)" == "$inode" ] &&
    { echo "the server of $display outlived its part"; fail=1; }
done
bash "$script" sh -c 'exit 7'
[ $? -eq 7 ] || { echo "the part's exit status was not passed on"; fail=1; }
[ $fail -eq 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $fail
