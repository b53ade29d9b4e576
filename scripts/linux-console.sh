#!/usr/bin/env bash
# The program on the Linux kernel's own console, in qemu: Debian's kernel
# boots an initramfs that runs the program on tty1 for 60 frames and sends
# /dev/vcsa1, the console's characters and attributes, back on the serial
# line. Once with TERM=linux, and once with TERM=xterm, whose pen takes bright
# for bright and so leaves the console's bold on. The reference is what
# libvterm shows of the TERM=xterm stream: the same seed, so the same cells.
# On the VGA text console and on the framebuffer console (vesafb).
#   scripts/linux-console.sh   (after the dev preset's build)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/debian-packages.sh
need_packages linux-console

build=${BUILD:-build/dev}
kernel=$(ls /boot/vmlinuz-* | sort -V | tail -1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root"/{bin,dev,proc,sys,tmp,lib}
cp /bin/busybox "$root/bin/"
for tool in sh mount sleep base64 setsid env kill poweroff stty; do ln -s busybox "$root/bin/$tool"; done
cp "$build/tests/rain-frames" "$root/bin/"
cp "$build/bench/librain-record-writes.so" "$root/lib/"
for library in $(ldd "$build/tests/rain-frames" | grep -o '/lib[^ ]*'); do
  mkdir -p "$root$(dirname "$library")"
  cp -L "$library" "$root$library"
done
for entry in l/linux x/xterm; do
  mkdir -p "$root/usr/share/terminfo/${entry%/*}"
  cp -L "$(find /usr/share/terminfo /lib/terminfo -path "*/$entry" | head -1)" \
    "$root/usr/share/terminfo/$entry"
done
cat >"$root/init" <<'SH'
#!/bin/sh
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
sleep 1
# The console made smaller by its window size, as stty does it.
for size in 80x25 80x24 60x20 40x12; do
  for term in xterm linux; do
    stty -F /dev/tty1 cols ${size%x*} rows ${size#*x} 2>/dev/null
    printf '\033[0m\033[H\033[2J' >/dev/tty1
    setsid sh -c "exec env TERM=$term LC_ALL=C RAIN_FRAMES=60 \
      LD_PRELOAD=/lib/librain-record-writes.so RAIN_RECORD=/tmp/record-$term-$size \
      /bin/rain-frames <>/dev/tty1 >&0 2>&0" &
    sleep 4
    echo "=== vcsa $term $size"; base64 /dev/vcsa1
    echo "=== record $term $size"; base64 /tmp/record-$term-$size
    echo "=== end"
    kill -9 -1
    sleep 0.5
  done
done
poweroff -f
SH
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc 2>/dev/null | gzip) >"$work/initrd.gz"

for console in "VGA text:" "framebuffer:vga=0x314"; do
  timeout 300 qemu-system-x86_64 -m 512 -kernel "$kernel" -initrd "$work/initrd.gz" \
    -append "console=ttyS0 quiet ${console#*:}" -display none -vga std \
    -serial "file:$work/serial" -no-reboot >/dev/null 2>&1
  python3 - "$work/serial" "$build/tests/vterm-paint" "${console%%:*}" <<'PY'
import base64, re, struct, subprocess, sys
serial, paint, console = sys.argv[1], sys.argv[2], sys.argv[3]
text = open(serial, errors='replace').read()
def section(name):
    found = re.search(r'=== %s\n(.*?)\n=== ' % re.escape(name), text, re.S)
    return base64.b64decode(''.join(found.group(1).split()))
for size, term in [(s, t) for s in ('80x25', '80x24', '60x20', '40x12') for t in ('linux', 'xterm')]:
    record, stream, at = section('record xterm ' + size), bytearray(b'\x1b[0m\x1b[H\x1b[2J'), 0
    while at + 4 <= len(record):
        (n,) = struct.unpack('<i', record[at:at + 4]); at += 4
        if n > 0: stream += record[at:at + n]; at += n
    vcsa = section('vcsa %s %s' % (term, size))
    rows, cols, cells = vcsa[0], vcsa[1], vcsa[4:]
    painter = subprocess.run([paint, str(cols), str(rows)], input=bytes(stream),
                             capture_output=True, check=True).stdout.decode()
    counts = {2: 0, 10: 0}
    wrong = {2: 0, 10: 0}
    other_characters = 0
    for m in re.finditer(r'\x1b\[(\d+);(\d+)H\x1b\[0;(\d+);(\d+)m(.)', painter):
        y, x, fg, ch = int(m.group(1)), int(m.group(2)), int(m.group(3)), m.group(5)
        i = 2 * ((y - 1) * cols + x - 1)
        if chr(cells[i]) != ch: other_characters += 1
        colour = {32: 2, 92: 10}.get(fg)
        if ch == ' ' or colour is None: continue
        counts[colour] += 1
        if cells[i + 1] & 0x0F != colour: wrong[colour] += 1
    print(f"{console}, {cols} x {rows}, TERM={term}: of {counts[2]} green cells {wrong[2]} "
          f"show otherwise, of {counts[10]} light-green cells {wrong[10]}; "
          f"{other_characters} cells with another character")
PY
done
