#!/usr/bin/env bash
# Takes the README's pictures: the animation in a real xterm of 80 x 25 under
# Xvfb, once in rain mode and once near the end of the first reveal phase,
# when the picture of 2003 stands out.
# Needs the Debian packages xvfb, xterm, x11-utils, imagemagick and fonts-dejavu-core.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
rain=$PWD/build/release/rain
out=$PWD/docs
mkdir -p "$out"

export DISPLAY=:$((RANDOM % 500 + 100)) LC_ALL=C.UTF-8
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
sleep 1

xterm -geometry 80x25+0+0 -fa 'DejaVu Sans Mono' -fs 11 -bg black -fg grey -T rain \
  -xrm 'XTerm*scrollBar: false' -e "$rain" 2>/dev/null &
sleep 1
window=$(xwininfo -name rain | awk '/Window id:/ {print $4}')

# Frames last 45 ms and a little more: frame 80 is rain, the first reveal phase
# ends with frame 358.
sleep 2.6
import -window "$window" "$out/rain.png"
sleep 12.4
import -window "$window" "$out/reveal.png"
echo "wrote $out/rain.png and $out/reveal.png"
