#!/usr/bin/env python3
# Kills the program at random moments, 24 times each way (SIGKILL, SIGSTOP then
# SIGKILL, SIGTERM), on a pty that a reader drains at 20 KB/s, as ssh over a
# slow link does, while the window changes size every 50 to 250 ms: counts the
# private-mode sequences (CSI ?) in every byte the program wrote, which a kill
# could leave set, and how many runs ended by the signal sent.
#   scripts/kill-tries.py build/release/rain
import os, pty, random, signal, struct, fcntl, termios, time, sys, select
rain = sys.argv[1]
def trial(way, seed):
    rnd = random.Random(seed)
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(rain, [rain])
    out = bytearray()
    start = time.time(); kill_at = start + rnd.uniform(0.5, 3.0); next_resize = start
    budget = 0.0; last = start; killed = False; status = None
    while True:
        now = time.time()
        if now >= next_resize:
            w, h = rnd.randint(20, 100), rnd.randint(5, 30)
            fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack('HHHH', h, w, 0, 0))
            next_resize = now + rnd.uniform(0.05, 0.25)
        if not killed and now >= kill_at:
            if way == 'KILL': os.kill(pid, signal.SIGKILL)
            elif way == 'STOP+KILL': os.kill(pid, signal.SIGSTOP); time.sleep(0.05); os.kill(pid, signal.SIGKILL)
            else: os.kill(pid, signal.SIGTERM)
            killed = True
        budget = min(budget + (now - last) * 20000, 4096); last = now
        r, _, _ = select.select([fd], [], [], 0.01)
        if r and budget >= 1:
            try: data = os.read(fd, int(budget))
            except OSError: break
            if not data: break
            out += data; budget -= len(data)
        if killed:
            p, st = os.waitpid(pid, os.WNOHANG)
            if p == pid:
                status = st
                try:
                    while True:
                        d = os.read(fd, 65536)
                        if not d: break
                        out += d
                except OSError: pass
                break
    if status is None:
        if not killed: os.kill(pid, signal.SIGKILL)
        _, status = os.waitpid(pid, 0)
    os.close(fd)
    return out.count(b'\x1b[?'), status
for way in ['KILL', 'STOP+KILL', 'TERM']:
    modes = 0; by_sig = 0
    for i in range(24):
        n, status = trial(way, i)
        modes += n
        if os.WIFSIGNALED(status) and os.WTERMSIG(status) == (signal.SIGTERM if way == 'TERM' else signal.SIGKILL): by_sig += 1
    print(f"{way}: 24 tries, private-mode sequences sent {modes}, ended by the signal {by_sig}/24")
