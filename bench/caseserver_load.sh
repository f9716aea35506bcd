#!/usr/bin/env bash
# Load benchmark of the local case server: the caseserver program on a fresh database, then in one run
# (see bench/caseserver_load.cpp): one client in sequence (median and p99 per request); 50 and 200
# clients sending 100 requests each at once, one connection each (requests/s, p99, errors); and one
# client's requests beside 300 connections that dribble a header byte a second; 8 clients reading the
# export of cases at the caps at once, with the server's peak memory; another user's requests (median
# and p99) while 64 connections of that account pull pages of 50 of those cases flat out, and that
# account's own pages/s over a window of 10 s; another user's requests beside 96 connections without a
# session downloading a 2 MB avatar over and over from one address, and then beside 96 and 384 such
# connections each from a loopback address of its own; another user's requests alone and then beside
# 4096 connections from 8 loopback addresses (the server's caps) that each hold 60 kB of short header
# lines that never end and add a byte every 100 ms, at the bench's rate and one request at a time as a
# program asks; a program's keep-alive connections beside crowds spread one connection or a few per
# loopback address that send nothing or begin heads. Fails when any request went unanswered or was
# lost, any saved case is missing afterwards or a reply passes the app's 32 MB.
# usage: bench/caseserver_load.sh [clients,...] [requests] [slow connections] [load client options]
#        (builds a release build in build/release; NORVAK_CASESERVER=path runs that server program
#        instead of the one built, e.g. an older build to compare with; options after the third
#        argument go to caseserver_load as they stand, e.g. --largest 0 --downloaders 0
#        --spread-downloaders 0 for the head crowd alone)
set -euo pipefail
cd "$(dirname "$0")/.."
clients=${1:-50,200}
requests=${2:-100}
slow=${3:-300}
shift $(( $# < 3 ? $# : 3 ))

# The head crowd holds 4096 connections open in the load client, the spread crowds 4600, and the server
# as many as it takes (it raises its own soft limit to the hard one); a soft limit of 1024, common,
# would cut them short.
want=8192
if [[ $(ulimit -n) != unlimited ]] && (( $(ulimit -n) < want )); then
  hard=$(ulimit -Hn)
  if [[ $hard == unlimited ]] || (( hard >= want )); then ulimit -n "$want"; else ulimit -n "$hard"; fi
  echo "descriptor limit raised to $(ulimit -n)"
fi

bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVAK_BUILD_TESTS=ON \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache > /dev/null
cmake --build build/release -j "${NORVAK_JOBS:-4}" --target caseserver caseserver_load > /dev/null

work=$(mktemp -d)
pid=
cleanup() {
  # The server ends by the signal; its status is not the run's.
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null && { wait "$pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
# Every user signs up from this one address: the limits on verification codes per client and for
# strangers together are raised.
server=${NORVAK_CASESERVER:-build/release/tools/caseserver/caseserver}
"$server" --port 0 --db "$work/cases.sqlite" --codes-per-client 100000 \
  --stranger-codes 100000 >"$work/port" 2>"$work/log" &
pid=$!
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.05; done
port=$(head -n 1 "$work/port")
[[ -n "$port" ]] || { echo "the case server did not start:"; cat "$work/log"; exit 1; }
echo "case server on 127.0.0.1:$port, $(nproc) cores"
build/release/bench/caseserver_load --port "$port" --log "$work/log" --clients "$clients" --requests "$requests" \
  --slow "$slow" --server-pid "$pid" "$@"
