#!/usr/bin/env bash
# Makes the README's animation, docs/rain.gif: the real program in a real xterm
# of 80 x 25, one whole cycle of it played at the program's own 45 ms a frame:
# from the dense rain just before the first reveal phase, through the picture of
# 2003 emerging and standing out, to the rain at the same point of the next
# cycle, so that the loop goes on from dense rain to dense rain.
#
# The program runs on a pseudo-terminal of its own, with its clock set to one
# fixed second (faketime), so that every run makes the same animation; what it
# writes is recorded with its timing (script). The pauses between frames cut
# the record into frames, which are played into an xterm under Xvfb one at a
# time, each captured once xterm has drawn it (xwd), and put together (gifsicle).
#
# Needs the Debian packages xvfb, xterm, x11-utils, x11-apps, imagemagick, faketime,
# gifsicle and fonts-dejavu-core; as root it installs the missing ones.
set -euo pipefail
cd "$(dirname "$0")/.."

# The rain turns to the reveal after some 76 frames, and a cycle is some 348.
first=${FIRST:-60}
frames=${FRAMES:-348}
source scripts/debian-packages.sh
need_packages animation

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
rain=$PWD/build/release/rain
out=$PWD/docs/rain.gif
work=$(mktemp -d)
server=
trap '[[ -n $server ]] && kill $server 2>/dev/null; rm -rf "$work"' EXIT

# 1. The record. The pseudo-terminal has no size, so the program takes 80 x 25.
seconds=$((((first + frames) * 46) / 1000 + 2))
LC_ALL=C.UTF-8 TERM=xterm script -q -e --timing="$work/timing" \
  -c "timeout --foreground -s TERM $seconds faketime -f '@2003-12-31 23:59:59' $rain" \
  "$work/record" </dev/null >/dev/null || true
# script writes a line of its own first and last: the program's bytes lie between.
start=$(($(head -n 1 "$work/record" | wc -c)))

# 2. The frames: a pause of more than 25 ms ends one.
awk -v start="$start" -v frames=$((first + frames)) '
  BEGIN { offset = start; frame = 0; begin = start }
  { if ($1 > 0.025 && offset > begin) { print begin, offset - begin; begin = offset; frame++ }
    if (frame == frames) exit
    offset += $2 }
  END { if (frame < frames) print begin, offset - begin }
' "$work/timing" >"$work/frames"
count=$(wc -l <"$work/frames")
echo "recorded $count frames"

# 3. Each frame played into an xterm, and captured.
export DISPLAY=:$((RANDOM % 500 + 100))
Xvfb "$DISPLAY" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
sleep 1
mkfifo "$work/screen"
xterm -geometry 80x25+0+0 -fa 'DejaVu Sans Mono' -fs 8 -bg black -fg grey -b 0 -T rain \
  -xrm 'XTerm*scrollBar: false' -xrm 'XTerm*cursorBlink: false' \
  -e sh -c "stty -echo; exec cat '$work/screen'" 2>/dev/null &
sleep 1
window=$(xwininfo -name rain | awk '/Window id:/ {print $4}')
exec 3>"$work/screen"
mkdir "$work/png"
n=0
played=0
while read -r offset size; do
  played=$((played + 1))
  dd if="$work/record" iflag=skip_bytes,count_bytes skip="$offset" count="$size" status=none >&3
  # The frames before the first one shown only make the screen it starts from.
  ((played > first)) || continue
  n=$((n + 1))
  sleep 0.05
  xwd -silent -id "$window" | convert xwd:- -colors 16 "$work/png/$(printf %04d $n).gif"
done <"$work/frames"
exec 3>&-

# 4. Together, at 45 ms a frame: GIF counts hundredths, so 4 and 5 by turns.
delays=()
for ((i = 1; i <= n; i++)); do
  delays+=(-d $((i % 2 == 0 ? 5 : 4)) "$work/png/$(printf %04d "$i").gif")
done
gifsicle -O3 --loopcount=forever "${delays[@]}" >"$out"
echo "wrote $out: $n frames, $(wc -c <"$out") bytes"
