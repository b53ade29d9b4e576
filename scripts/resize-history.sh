#!/usr/bin/env bash
# The lines a window narrowed for a moment pushes into a real terminal's
# history while the program runs, beside the same steps with the program
# stopped (the terminal's own reflow alone): tmux, VTE (GNOME Terminal's
# engine), kitty and xterm under Xvfb. Each case: the rain falling after
# 100 lines of the user's, the window made narrower for 0.3 s and given back
# its width, and the lines its history holds a second later, less those it
# held before. "ours" is running less stopped; it should be 0 (or 1, where a
# resize came just after the program looked at the size).
#   scripts/resize-history.sh [TERMINAL...]   (after the dev preset's build)
# TERMINAL is tmux, vte, kitty or xterm; CASES="80x25:30 40x12:20",
# RUNS=5 and NARROW_FOR=3 (seconds) choose the cases, how often each runs
# and how long the window stays narrow. Needs the Debian packages
# in scripts/packages/resize-history.txt; as root it installs them. Exits 1
# when some case pushed more than one line of ours.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/debian-packages.sh
need_packages resize-history

rain=$PWD/${BUILD:-build/dev}/rain
[[ -x $rain ]] || { echo "$rain is missing: cmake --build --preset dev first" >&2; exit 1; }
terminals=("$@")
((${#terminals[@]})) || terminals=(tmux vte kitty xterm)
cases=(${CASES:-80x25:30 80x24:30 80x25:40 80x24:40 60x20:30 40x12:30 40x12:20})
runs=${RUNS:-2}
narrow_for=${NARROW_FOR:-0.3}

work=$(mktemp -d)
source scripts/x-display.sh
start_xvfb
trap 'kill $xvfb 2>/dev/null; tmux -S "$work/tmux.sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
font='DejaVu Sans Mono'

# The program's script in the terminal: the user's lines, then the program,
# its pid where the driver finds it.
cat >"$work/run.sh" <<SH
seq -f 'line %g of the user' 1 100
echo \$\$ >"$work/pid"
exec "$rain"
SH

# start TERMINAL W H, resize TERMINAL W H, history TERMINAL, stop TERMINAL.
start() {
  local terminal=$1 w=$2 h=$3
  rm -f "$work/pid"
  case $terminal in
    tmux)
      echo 'set -g status off' >"$work/tmux.conf"
      tmux -S "$work/tmux.sock" -f "$work/tmux.conf" new-session -d -x "$w" -y "$h" \
        "sh $work/run.sh; sleep 60"
      ;;
    vte)
      rm -f "$work/vte.fifo"
      mkfifo "$work/vte.fifo"
      /usr/bin/python3 scripts/vte-terminal.py "$w" "$h" "$work/run.sh" "$work/vte.fifo" \
        >/dev/null 2>&1 &
      terminal_pid=$!
      exec 7>"$work/vte.fifo"
      ;;
    kitty)
      rm -f "$work/kitty.sock"
      kitty -o allow_remote_control=yes --listen-on "unix:$work/kitty.sock" \
        -o font_family="$font" -o remember_window_size=no -o scrollback_lines=100000 \
        -o initial_window_width="${w}c" -o initial_window_height="${h}c" \
        -o placement_strategy=top-left -T rainkitty sh "$work/run.sh" >/dev/null 2>&1 &
      terminal_pid=$!
      ;;
    xterm)
      saving_xterm "$work"
      xterm -geometry "${w}x$h+0+0" -fa "$font" -fs 9 -b 0 "${xterm_saving[@]}" \
        -e sh "$work/run.sh" >/dev/null 2>&1 &
      terminal_pid=$!
      ;;
  esac
  for _ in $(seq 100); do [[ -s $work/pid ]] && break; sleep 0.1; done
  [[ -s $work/pid ]] || { echo "$terminal did not start the program" >&2; exit 1; }
}

resize() {
  local terminal=$1 w=$2 h=$3
  case $terminal in
    tmux) tmux -S "$work/tmux.sock" resize-window -x "$w" -y "$h" ;;
    vte) echo "resize $w $h" >&7 ;;
    kitty) kitty @ --to "unix:$work/kitty.sock" resize-os-window --width "$w" --height "$h" \
      --unit cells ;;
    xterm) xdotool windowsize --usehints "$(xdotool search --name rainhistory | head -1)" "$w" "$h" ;;
  esac
}

# The lines of the terminal's history; xterm's with its screen's, which has
# the same height at both counts of a case.
history() {
  local terminal=$1
  case $terminal in
    tmux) tmux -S "$work/tmux.sock" display -p '#{history_size}' ;;
    vte)
      rm -f "$work/vte.count"
      echo "history $work/vte.count" >&7
      for _ in $(seq 50); do [[ -e $work/vte.count ]] && break; sleep 0.1; done
      cat "$work/vte.count"
      ;;
    kitty)
      local all screen
      all=$(kitty @ --to "unix:$work/kitty.sock" get-text --extent all | wc -l)
      screen=$(kitty @ --to "unix:$work/kitty.sock" get-text --extent screen | wc -l)
      echo $((all - screen))
      ;;
    xterm) saved_lines "$work" ;;
  esac
}

stop() {
  local terminal=$1
  kill -CONT "$(cat "$work/pid")" 2>/dev/null || true
  kill -TERM "$(cat "$work/pid")" 2>/dev/null || true
  case $terminal in
    tmux) tmux -S "$work/tmux.sock" kill-server 2>/dev/null || true ;;
    vte) exec 7>&- ;&
    *) kill "$terminal_pid" 2>/dev/null || true; wait "$terminal_pid" 2>/dev/null || true ;;
  esac
  rm -f "$work"/saved*
}

# trial TERMINAL W H NARROW running|stopped: the lines the narrowing added.
trial() {
  local terminal=$1 w=$2 h=$3 narrow=$4 how=$5 before after
  start "$terminal" "$w" "$h"
  sleep 2
  [[ $how == running ]] || kill -STOP "$(cat "$work/pid")"
  sleep 0.3
  before=$(history "$terminal")
  resize "$terminal" "$narrow" "$h"
  sleep "$narrow_for"
  resize "$terminal" "$w" "$h"
  sleep 1.2
  after=$(history "$terminal")
  stop "$terminal"
  echo $((after - before))
}

printf '%-6s %-6s %-6s %8s %8s %6s\n' terminal size narrow running stopped ours
worst=0
for terminal in "${terminals[@]}"; do
  for case in "${cases[@]}"; do
    size=${case%:*} narrow=${case#*:}
    w=${size%x*} h=${size#*x}
    for _ in $(seq "$runs"); do
      running=$(trial "$terminal" "$w" "$h" "$narrow" running)
      stopped=$(trial "$terminal" "$w" "$h" "$narrow" stopped)
      printf '%-8s %-6s %-6s %8d %8d %6d\n' "$terminal" "$size" "$narrow" "$running" "$stopped" \
        $((running - stopped))
      ((running - stopped <= worst)) || worst=$((running - stopped))
    done
  done
done
((worst <= 1))
