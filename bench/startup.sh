#!/usr/bin/env bash
# Start-up benchmark: time from launch to the first painted frame, and resident memory at that moment,
# of NorvakRunner beside an empty Qt window of the same size, alternating runs in one session.
# Targets: NorvakRunner within 1.3x the empty window's time, and under 60 MB resident.
# usage: bench/startup.sh [runs]   (builds a release build in build/release; uses Xvfb without a display)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && "${QT_QPA_PLATFORM:-}" != offscreen ]]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"
fi

bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVAK_BUILD_TESTS=ON \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache > /dev/null
cmake --build build/release -j "${NORVAK_JOBS:-4}" --target NorvakRunner empty_window > /dev/null

config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
# A user who has answered the consent question, so that the run measures the usual start (the sign-in
# page), not a first start's consent gate.
mkdir -p "$config/norvak"
echo '{"isAgree": true}' > "$config/norvak/preferences.json"

probe() {  # probe <program> -> "<ms> <kb>"
  local out
  out=$(XDG_CONFIG_HOME="$config" NORVAK_PROBE_T0=$(date +%s%N) "$1" 2>/dev/null)
  echo "$(awk '/^first-frame-ms/{print $2}' <<<"$out") $(awk '/^rss-kb/{print $2}' <<<"$out")"
}

# One warm-up run each, so that both find the fonts and libraries in the page cache.
probe build/release/bench/empty_window > /dev/null
probe build/release/runner/NorvakRunner > /dev/null

e_ms=(); e_kb=(); r_ms=(); r_kb=()
for ((i = 0; i < runs; i++)); do
  read -r ms kb < <(probe build/release/bench/empty_window); e_ms+=("$ms"); e_kb+=("$kb")
  read -r ms kb < <(probe build/release/runner/NorvakRunner); r_ms+=("$ms"); r_kb+=("$kb")
done

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
em=$(median "${e_ms[@]}"); ek=$(median "${e_kb[@]}")
rm_=$(median "${r_ms[@]}"); rk=$(median "${r_kb[@]}")

printf '%-14s %18s %14s\n' program "first frame (ms)" "resident (MB)"
printf '%-14s %18.1f %14.1f\n' empty_window "$em" "$(awk -v k="$ek" 'BEGIN{print k/1024}')"
printf '%-14s %18.1f %14.1f\n' NorvakRunner "$rm_" "$(awk -v k="$rk" 'BEGIN{print k/1024}')"
ratio=$(awk -v a="$rm_" -v b="$em" 'BEGIN{printf "%.2f", a/b}')
echo "medians of $runs runs; time ratio ${ratio}x (target <= 1.30), resident target < 60 MB"
ok=1
awk -v r="$ratio" 'BEGIN{exit !(r <= 1.3)}' || { echo "FAIL: start-up slower than 1.3x the empty window"; ok=0; }
awk -v k="$rk" 'BEGIN{exit !(k < 60*1024)}' || { echo "FAIL: resident memory not under 60 MB"; ok=0; }
((ok)) && echo "targets met"
