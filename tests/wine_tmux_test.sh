#!/usr/bin/env bash
# rain.exe under wine in a real terminal (tmux, 80 x 25, no status bar): the
# caption stands on row 25, in Russian under a Russian locale, and green digits
# fall above it.
set -euo pipefail
export LC_ALL=C.UTF-8  # tmux draws UTF-8 only when its locale says so
exe=$1
wanted="Цифровой дождь: заставка 2003 года"
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$(mktemp -d)
trap 'tmux -S "$dir/sock" kill-server 2>/dev/null || true; rm -rf "$dir"' EXIT
printf 'set -g status off\n' >"$dir/conf"
tmux -S "$dir/sock" -f "$dir/conf" new-session -d -x 80 -y 25 \
  "LC_ALL=ru_RU.UTF-8 $here/scripts/wine-run '$exe'; exec sleep 300"

for _ in $(seq 150); do
  screen=$(tmux -S "$dir/sock" capture-pane -p -e)
  caption=$(tmux -S "$dir/sock" capture-pane -p | sed -n 25p)
  if [[ $caption == "$wanted"* ]] && grep -q $'\e\\[32m[0-8]' <<<"$(sed -n 1,24p <<<"$screen")"; then
    echo "caption on row 25: $caption"
    exit 0
  fi
  sleep 0.2
done
echo "no rain after 30 s; the pane shows:" >&2
tmux -S "$dir/sock" capture-pane -p >&2
exit 1
