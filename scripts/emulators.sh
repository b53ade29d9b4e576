#!/usr/bin/env bash
# The program in real terminal emulators under Xvfb: for each emulator, window
# size and start of the cursor, the screen after a few frames against what
# libvterm shows of the same bytes, painted cell by cell into the same
# emulator, pixel for pixel. 0 differing pixels: the emulator shows exactly
# what libvterm does, which the test suite holds against the console's rules.
# tmux and dvtm are read back as cells from the tmux pane they draw in, and
# xterm.js (VS Code's terminal), headless, cell by cell from its buffer; for
# these, and for dvtm and xterm.js their own scrollback, counted. Then the
# lines that whole runs add to xterm's saved lines (HISTORY_SIZES).
#   scripts/emulators.sh [EMULATOR...]   (after the dev preset's build)
# Needs the Debian packages in scripts/packages/emulators.txt; as root it
# installs them. xterm.js comes from the npm registry, at the version and
# with the checksum tests/emulators/xterm-js/package-lock.json names, into
# the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/debian-packages.sh
need_packages emulators

build=${BUILD:-build/dev}
frames=$PWD/$build/tests/rain-frames
paint=$PWD/$build/tests/vterm-paint
recorder=$PWD/$build/bench/librain-record-writes.so
instant=$PWD/$build/tests/rain-instant
for tool in "$frames" "$paint" "$recorder" "$instant"; do
  [[ -e $tool ]] || { echo "$tool is missing: cmake --build --preset dev first" >&2; exit 1; }
done
emulators=("$@")
((${#emulators[@]})) ||
  emulators=(xterm st urxvt mlterm kitty alacritty terminology screen tmux dvtm xterm.js)
if [[ " ${emulators[*]} " == *" xterm.js "* ]]; then
  # Node.js and npm, Debian's unless the machine has its own.
  command -v node >/dev/null && command -v npm >/dev/null || need_packages node
  xterm_js=$PWD/$build/xterm-js
  if [[ ! -e $xterm_js/node_modules/@xterm/headless/package.json ]]; then
    mkdir -p "$xterm_js"
    cp tests/emulators/xterm-js/package.json tests/emulators/xterm-js/package-lock.json "$xterm_js"
    # npm ci takes exactly what the lock file names, and checks its checksum.
    (cd "$xterm_js" && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
  fi
  export NODE_PATH=$xterm_js/node_modules
fi
sizes=(${SIZES:-80x24 60x20 40x12})
# Where the program stands still for the look: just after the caption,
# after three frames, and after 400, by when every scroll the model makes at
# the smaller sizes has come many times.
stops=(${STOPS:-RAIN_CALLS=1 RAIN_FRAMES=3 RAIN_FRAMES=400})

work=$(mktemp -d)
source scripts/x-display.sh
start_xvfb
trap 'kill $xvfb 2>/dev/null; [[ -n ${KEEP_WORK:-} ]] || rm -rf "$work"' EXIT
font='DejaVu Sans Mono'
# No scrollbars: a scroll into the history would move one. GNU screen runs
# inside an xterm, as it does for a user.
xterm_args=(-fa "$font" -fs 9 -b 0 -xrm 'XTerm*allowTitleOps: false' -T rainprobe)

# launch EMULATOR WIDTH HEIGHT SCRIPT: a window running `sh SCRIPT`.
launch() {
  local emulator=$1 w=$2 h=$3 script=$4
  # Each way ends in exec, so that $! is the emulator itself.
  (
    case $emulator in
      xterm) exec xterm -geometry "${w}x$h+0+0" "${xterm_args[@]}" -e sh "$script" ;;
      st) exec stterm -g "${w}x$h+0+0" -f "$font:size=9" -t rainprobe -e sh "$script" ;;
      urxvt) exec urxvt +sb -geometry "${w}x$h+0+0" -fn "xft:$font:size=9" -title rainprobe -e sh "$script" ;;
      mlterm) exec mlterm --sb=false -g "${w}x$h+0+0" --title rainprobe -e sh "$script" ;;
      kitty) exec kitty -o font_family="$font" -o remember_window_size=no \
        -o initial_window_width="${w}c" -o initial_window_height="${h}c" \
        -o cursor_blink_interval=0 -T rainprobe sh "$script" ;;
      alacritty) exec alacritty -o "window.dimensions.columns=$w" -o "window.dimensions.lines=$h" \
        -o 'cursor.style.blinking=Never' -t rainprobe -e sh "$script" ;;
      terminology) exec terminology --no-wizard=true --cursor-blink=false \
        --font="$font/9" --geometry="${w}x$h+0+0" --title=rainprobe --exec sh "$script" ;;
      screen) exec xterm -geometry "${w}x$h+0+0" "${xterm_args[@]}" -e screen -c /dev/null sh "$script" ;;
      # tmux draws its panes on its own terminal in its own way: its screen
      # is read back with capture-pane instead. xterm.js gets the bytes the
      # program wrote on tmux's pty, recorded.
      tmux | xterm.js) exec tmux -L "probe$$" -f /dev/null new-session -d -x "$w" -y "$h" sh "$script" ;;
      # dvtm, alone in a tmux pane that has no status bar, fills it without a
      # bar of its own; its copy mode hands its scrollback to DVTM_EDITOR.
      dvtm) exec tmux -L "probe$$" -f "$work/no-status.conf" new-session -d -x "$w" -y "$h" \
        "DVTM_EDITOR='$work/keep-scrollback' dvtm -h 100000 'sh $script'" ;;
    esac
  ) >/dev/null 2>&1 &
  echo $!
}

# shot EMULATOR WIDTH HEIGHT SCRIPT PNG: waits until SCRIPT has written
# $work/ready, then captures the window.
shot() {
  local pid
  rm -f "$work/ready"
  pid=$(launch "$1" "$2" "$3" "$4")
  for _ in $(seq 100); do [[ -e $work/ready ]] && break; sleep 0.1; done
  if [[ $1 == tmux || $1 == dvtm || $1 == xterm.js ]]; then
    sleep 0.5
    tmux -L "probe$$" capture-pane -p -e >"$5"
    printf '\033[0mcursor ' >>"$5"
    tmux -L "probe$$" display -p '#{cursor_x},#{cursor_y}' >>"$5"
    if [[ $1 == dvtm ]]; then
      # Ctrl+G e: its copy mode, with the whole scrollback and screen.
      rm -f "$work/scrollback"
      tmux -L "probe$$" send-keys C-g e
      for _ in $(seq 50); do [[ -s $work/scrollback ]] && break; sleep 0.1; done
    fi
    tmux -L "probe$$" kill-server 2>/dev/null || true
    return
  fi
  # Until the window shows something, and the same thing twice running.
  local window previous=$work/previous.png
  rm -f "$previous" "$5"
  for _ in $(seq 40); do
    sleep 0.3
    window=$(xdotool search --onlyvisible --name rainprobe 2>/dev/null | head -1 || true)
    [[ -n $window ]] || continue
    import -window "$window" "$5" 2>/dev/null || continue
    if [[ $(convert "$5" -format %k info:) -gt 1 && -e $previous ]] &&
      [[ $(compare -metric AE "$5" "$previous" null: 2>&1) == 0 ]]; then
      break
    fi
    cp "$5" "$previous"
  done
  kill "$pid" 2>/dev/null || true
  tmux -L "probe$$" kill-server 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # Gone before the next one comes, so that no capture finds it.
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name rainprobe >/dev/null 2>&1 || break
    sleep 0.1
  done
}

# The stream of a record that rain-bench's recorder made: each write's bytes.
unrecord() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
out, at = bytearray(), 0
while at + 4 <= len(data):
    (n,) = struct.unpack('<i', data[at:at + 4]); at += 4
    if n > 0: out += data[at:at + n]; at += n
sys.stdout.buffer.write(bytes(out))
PY
}

# compare_one EMULATOR WIDTH HEIGHT STOP: the program's screen and the
# painter's, from the prefix in $work/prefix; prints the differing pixels.
compare_one() {
  local emulator=$1 w=$2 h=$3 stop=$4
  cat >"$work/rain.sh" <<SH
sleep $settle
stty size > "$work/size"
cat "$work/prefix"
( sleep 1; touch "$work/ready" ) &
LD_PRELOAD="$recorder" RAIN_RECORD="$work/record" $stop exec "$frames"
SH
  rm -f "$work/record" "$work/size"
  shot "$emulator" "$w" "$h" "$work/rain.sh" "$work/rain.png"
  if [[ $(cat "$work/size" 2>/dev/null) != "$h $w" ]]; then
    echo "no window of that size ($(cat "$work/size" 2>/dev/null || echo none))"
    return
  fi
  { cat "$work/prefix"; unrecord "$work/record"; } | "$paint" "$w" "$h" >"$work/painter"
  cat >"$work/paint.sh" <<SH
sleep $settle
cat "$work/painter"
touch "$work/ready"
exec sleep 60
SH
  if [[ $emulator == xterm.js ]]; then
    # Rows (and the cursor) that differ, every cell's character, colours and
    # bold; then the lines the program's bytes sent into the scrollback.
    { cat "$work/prefix"; unrecord "$work/record"; } | node "$xterm_js_cells" "$w" "$h" >"$work/rain.txt"
    node "$xterm_js_cells" "$w" "$h" <"$work/painter" >"$work/paint.txt"
    local rows scrollback
    rows=$(diff <(grep -v '^scrollback' "$work/rain.txt") <(grep -v '^scrollback' "$work/paint.txt") |
      grep -c '^<' || true)
    scrollback=$(sed -n 's/^scrollback //p' "$work/rain.txt")
    echo "$rows (scrollback $scrollback)"
    return
  fi
  local scrollback=
  [[ $emulator != dvtm ]] ||
    scrollback=" (scrollback $(($(wc -l <"$work/scrollback" 2>/dev/null || echo "$h") - h)))"
  shot "$emulator" "$w" "$h" "$work/paint.sh" "$work/paint.png"
  if [[ $emulator == tmux || $emulator == dvtm ]]; then
    # Rows (and the cursor's line) that differ, SGR and all.
    echo "$(diff <(cells "$work/rain.png") <(cells "$work/paint.png") | grep -c '^<' || true)$scrollback"
  else
    compare -metric AE "$work/rain.png" "$work/paint.png" null: 2>&1 || true
  fi
}

# The cells of a capture-pane -e: each character with its foreground and
# bold, a blank with neither, as a blank shows no foreground.
cells() {
  python3 - "$1" <<'PY'
import re, sys
fg, bold = '39', ''  # capture-pane carries the pen from one line to the next
for line in open(sys.argv[1], encoding='utf-8', errors='replace').read().split('\n'):
    out = []
    for sgr, ch in re.findall(r'\x1b\[([0-9;]*)m|(.)', line):
        if ch:
            out.append(' ' if ch == ' ' else ch + '/' + fg + bold)
            continue
        codes = (sgr or '0').split(';')
        while codes:
            p = codes.pop(0)
            if p == '0': fg, bold = '39', ''
            elif p == '39': fg = '39'
            elif p == '1': bold = '/bold'
            elif p == '22': bold = ''
            elif p == '38' and codes[:1] == ['5']: fg = '38;5;' + codes[1]; codes = codes[2:]
            elif p.isdigit() and (30 <= int(p) <= 37 or 90 <= int(p) <= 97): fg = p
    print(''.join(out).rstrip())
PY
}

xterm_js_cells=$PWD/tests/emulators/xterm-js/cells.js
printf 'set -g status off\n' >"$work/no-status.conf"
# dvtm's editor, given +LINE and the file, keeps the file.
printf '#!/bin/sh\nfor f; do :; done\ncp "$f" "%s/scrollback"\n' "$work" >"$work/keep-scrollback"
chmod +x "$work/keep-scrollback"

printf '%-10s %-6s %-11s %-14s %s\n' emulator size start stop \
  "differing pixels (tmux, dvtm, xterm.js: rows)"
for emulator in "${emulators[@]}"; do
  # terminology draws nothing into its window until a window manager has
  # taken it on, and the manager's first change to the window comes after
  # the first output: the seconds to wait before any.
  wm= settle=0
  if [[ $emulator == terminology ]]; then
    openbox >/dev/null 2>&1 &
    wm=$! settle=1
    sleep 1
  fi
  for size in "${sizes[@]}"; do
    w=${size%x*} h=${size#*x}
    # Column 1 of the bottom row, as after a command line; and the middle of
    # it, so that the caption wraps and scrolls on narrow windows.
    for start in 1 $((w / 2 + 10)); do
      prefix="\033[H\033[2J"
      for y in $(seq "$h"); do prefix+="\033[$y;1Hearlier output, line $y"; done
      prefix+="\033[$h;${start}H"
      printf "$prefix" >"$work/prefix"
      for stop in "${stops[@]}"; do
        # A window that was slow to come is given a second try.
        pixels=$(compare_one "$emulator" "$w" "$h" "$stop")
        [[ ${pixels%% *} == 0 ]] || pixels=$(compare_one "$emulator" "$w" "$h" "$stop")
        printf '%-10s %-6s %-11s %-14s %s\n' "$emulator" "$size" "column $start" "$stop" "$pixels"
        if [[ -n ${KEEP:-} ]]; then
          mkdir -p "$KEEP"
          cp "$work/rain.png" "$KEEP/$emulator-$size-$start-${stop//=/}-rain.png"
          cp "$work/paint.png" "$KEEP/$emulator-$size-$start-${stop//=/}-paint.png"
        fi
      done
    done
  done
  [[ -z $wm ]] || { kill $wm; wait $wm 2>/dev/null || true; }
done

# A whole run, pauses made instant, after a hundred lines of the user's, in an
# xterm that keeps every line; as the test suite does in tmux.
if [[ " ${emulators[*]} " == *" xterm "* ]]; then
  echo
  printf '%-10s %-6s %s\n' emulator size "lines a whole run added to the saved lines"
  for size in ${HISTORY_SIZES:-40x12 60x20 80x20 80x24}; do
    w=${size%x*} h=${size#*x}
    rm -f "$work"/saved* "$work/go" "$work/step"*
    cat >"$work/history.sh" <<SH
seq 1 100
touch "$work/step1"; while [ ! -e "$work/go" ]; do sleep 0.1; done
"$instant" >/dev/null
touch "$work/step2"; exec sleep 60
SH
    saving_xterm "$work"
    xterm -geometry "${w}x$h+0+0" -fa "$font" -fs 9 "${xterm_saving[@]}" \
      -e sh "$work/history.sh" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 100); do [[ -e $work/step1 ]] && break; sleep 0.1; done
    sleep 0.5
    before=$(saved_lines "$work")
    touch "$work/go"
    for _ in $(seq 600); do [[ -e $work/step2 ]] && break; sleep 0.1; done
    sleep 0.5
    after=$(saved_lines "$work")
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    printf '%-10s %-6s %s\n' xterm "$size" $((after - before))
  done
fi
