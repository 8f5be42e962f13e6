#!/usr/bin/env python3
"""Terminal figures of phonesel in a pseudo-terminal at 80x25 (xterm-256color, UTF-8, eight 66-column
items): bytes of the first frame, per highlight move and at exit (Esc); start to complete first frame;
lone Esc to exit with and without ESCDELAY; system calls per key (strace -c -f, 40 keys less none); peak
resident memory (/usr/bin/time). Medians; it reports and never fails.
Usage: python3 tests/e2e/terminal_figures.py PATH_TO_PHONESEL [runs]"""
import fcntl, os, pty, select, signal, statistics, struct, subprocess, sys, tempfile, termios, time

BIN = os.path.abspath(sys.argv[1])
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 15
DOWN = b"\x1bOB"

def list_file():
    line = lambda i: '"PLACE%d","555-%04d","T","1234"\r\n' % (i, i)
    return "".join(line(i) for i in range(1, 9)).encode()

class Run:
    def __init__(self, env_extra=None, wrap=None):
        self.dir = tempfile.mkdtemp()
        with open(os.path.join(self.dir, "tlfdata"), "wb") as f:
            f.write(list_file())
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
        env.pop("LC_ALL", None); env.pop("ESCDELAY", None)
        env.update(env_extra or {})
        argv = (wrap or []) + [BIN]
        self.t0 = time.monotonic()
        pid, fd = pty.fork()
        if pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.chdir(self.dir)
            os.execvpe(argv[0], argv, env)
        self.pid, self.fd = pid, fd
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.out = b""; self.last = self.t0; self.status = None

    def read_until_quiet(self, quiet=0.15, limit=5.0):
        start = len(self.out); end = time.monotonic() + limit
        while time.monotonic() < end:
            r, _, _ = select.select([self.fd], [], [], quiet)
            if not r:
                if len(self.out) > start or quiet < 0: break
                continue
            try: data = os.read(self.fd, 65536)
            except OSError: break
            if not data: break
            self.out += data; self.last = time.monotonic()
        return self.out[start:]

    def send(self, b): os.write(self.fd, b)

    def wait(self):
        _, st = os.waitpid(self.pid, 0); self.status = st
        try: self.read_until_quiet(0.05, 0.5)
        except Exception: pass
        os.close(self.fd); return st

def first_frame():
    times, sizes = [], []
    for _ in range(RUNS):
        r = Run(); frame = r.read_until_quiet()
        times.append((r.last - r.t0) * 1000); sizes.append(len(frame))
        r.send(b"\x1b"); r.read_until_quiet(); r.wait()
    return statistics.median(times), statistics.median(sizes)

def moves_and_exit():
    r = Run(); r.read_until_quiet()
    moves = []
    for _ in range(9):
        r.send(DOWN); moves.append(len(r.read_until_quiet(0.1)))
    t = time.monotonic(); r.send(b"\x1b"); tail = r.read_until_quiet(0.3)
    st = r.wait()
    return statistics.median(moves), len(tail), tail, st

def esc_delay(delay):
    samples = []
    for _ in range(7):
        r = Run({"ESCDELAY": str(delay)} if delay is not None else {}); r.read_until_quiet()
        t = time.monotonic(); r.send(b"\x1b")
        os.waitpid(r.pid, 0); samples.append((time.monotonic() - t) * 1000)
        os.close(r.fd)
    return statistics.median(samples)

def syscalls(keys):
    out = tempfile.mktemp()
    r = Run(wrap=["strace", "-f", "-c", "-o", out]); r.read_until_quiet(0.3)
    for _ in range(keys):
        r.send(DOWN); r.read_until_quiet(0.05)
    r.send(b"\x1b"); r.read_until_quiet(0.3); r.wait()
    total = 0
    for line in open(out):
        parts = line.split()
        if parts and parts[-1] == "total": total = int(parts[3])
    return total

def peak_rss():
    out = tempfile.mktemp()
    r = Run(wrap=["/usr/bin/time", "-f", "%M", "-o", out]); r.read_until_quiet()
    r.send(b"\x1b"); r.read_until_quiet(); r.wait()
    return int(open(out).read().split()[-1])

ms, size = first_frame()
move, exitBytes, tail, st = moves_and_exit()
print("start to first frame (median ms): %.2f" % ms)
print("first frame bytes: %d" % size)
print("bytes per highlight move (median): %d" % move)
print("bytes at exit (Esc): %d   exit status %d" % (exitBytes, os.waitstatus_to_exitcode(st)))
print("lone Esc to exit, ESCDELAY=25 (median ms): %.1f" % esc_delay(25))
print("lone Esc to exit, ESCDELAY unset (median ms): %.1f" % esc_delay(None))
a, b = syscalls(0), syscalls(40)
print("system calls per key (strace -c -f, 40 keys): %.1f" % ((b - a) / 40))
print("peak resident memory (KB): %d" % peak_rss())
