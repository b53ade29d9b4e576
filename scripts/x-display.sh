# Sourced by the scripts that run terminals under an X server of their own.
# start_xvfb starts one on a display of its own, exported as DISPLAY, its pid
# in $xvfb. An xterm started with "${xterm_saving[@]}" (after saving_xterm
# WORK) keeps every line and is titled rainhistory; saved_lines WORK counts
# the lines it holds, saved and on screen, from the file WORK/saved* that its
# print-immediate writes when the key bound to it comes.
start_xvfb() {
  export DISPLAY=:$((90 + RANDOM % 100))
  Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
}

saving_xterm() {
  xterm_saving=(-sl 1000000 -T rainhistory -xrm 'XTerm*allowTitleOps: false'
    -xrm 'XTerm*allowSendEvents: true'
    -xrm 'XTerm*VT100.translations: #override <Key>F5: print-immediate()'
    -xrm "XTerm*printFileImmediate: $1/saved" -xrm 'XTerm*printOptsImmediate: 8')
}

saved_lines() {
  local work=$1 window count
  count=$(ls "$work" | grep -c '^saved' || true)
  window=$(xdotool search --name rainhistory | head -1)
  xdotool key --window "$window" F5 2>/dev/null
  for _ in $(seq 50); do
    (($(ls "$work" | grep -c '^saved' || true) > count)) && break
    sleep 0.1
  done
  sleep 0.3
  wc -l <"$(ls -t "$work"/saved* | head -1)"
}
