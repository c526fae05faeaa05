#!/usr/bin/env python3
"""Helpers of the LAN test of the real program, plain python3 (no numpy):

  count PNG X Y W H KIND      pixels of a kind in a rectangle of a capture (purple, white)
  extent PNG X Y W H          leftmost and rightmost column holding a near-white pixel
  linkcheck listen|send [SECONDS]
                              a broadcast on the discovery port, to see a fresh veth carry it
  listed HOSTDISP HOSTWIN GUESTDISP GUESTWIN SECONDS [READY]
                              when the host's hotbar first shows and when the guest's first
                              LAN tile does, read off both windows every few milliseconds;
                              READY is created once both windows are being read
  feed FIFO GO LOG [SECONDS]  the microphone: real-time silence, a 440 Hz tone of SECONDS
                              (default 1) once GO exists
  watch FILE STOP LOG         the speaker file's size over time, until STOP exists
  analyse SPEAKER WATCHLOG FEEDLOG   the tone's pitch at the speaker and its delay

Audio is what SDL's disk driver reads and writes for the game: 32-bit float stereo at
48 kHz. Times are CLOCK_MONOTONIC, which every process of the machine shares.
"""
import ctypes
import fcntl
import math
import os
import socket
import struct
import subprocess
import sys
import termios
import time

from xvfb_x11 import image_mean

RATE = 48000
FRAME_BYTES = 8  # two f32 channels
TONE_HZ = 440.0


def rgb_of(png, x, y, w, h, every=1):
    """The rectangle's pixels as RGB bytes; with every = 2 only every second pixel of every
    second row (nearest, no blending), which keeps a colour test's count a quarter."""
    sample = ["-sample", f"{100 // every}%"] if every > 1 else []
    raw = subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", *sample, "-depth", "8", "rgb:-"],
                         check=True, capture_output=True).stdout
    return raw


def is_purple(r, g, b):
    # The wool of the test players' shirts and trousers, lit or in shade; no terrain,
    # sky or water colour has blue and red both well above green.
    return b > g + 45 and r > g + 25


def is_white(r, g, b):
    return r > 215 and g > 215 and b > 215


def count(png, x, y, w, h, kind):
    test = {"purple": is_purple, "white": is_white}[kind]
    # Large rectangles are read at every second pixel and row: the count is scaled back.
    every = 2 if w * h > 100000 else 1
    raw = rgb_of(png, x, y, w, h, every)
    print(every * every * sum(1 for i in range(0, len(raw) - 2, 3) if test(raw[i], raw[i + 1], raw[i + 2])))


def extent(png, x, y, w, h):
    raw = rgb_of(png, x, y, w, h)
    cols = [i // 3 % w for i in range(0, len(raw) - 2, 3) if is_white(raw[i], raw[i + 1], raw[i + 2])]
    print(f"{x + min(cols)} {x + max(cols)}" if cols else "none")


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint8)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Window:
    """A window's pixels straight from its X server: far quicker than a capture to a file,
    so the moment something shows is known to a few milliseconds even on a busy machine."""
    x11 = None

    def __init__(self, display, window):
        if Window.x11 is None:
            x = ctypes.cdll.LoadLibrary("libX11.so.6")
            x.XOpenDisplay.restype = ctypes.c_void_p
            x.XOpenDisplay.argtypes = [ctypes.c_char_p]
            x.XGetImage.restype = ctypes.POINTER(XImage)
            x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
            x.XFree.argtypes = [ctypes.c_void_p]
            Window.x11 = x
        self.display = Window.x11.XOpenDisplay(display.encode())
        if not self.display:
            sys.exit(f"cannot open display {display}")
        self.window = int(window)

    def mean_rgb(self, x, y, w, h):
        image = Window.x11.XGetImage(self.display, self.window, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return (0, 0, 0)
        return image_mean(Window.x11, image, w, h)


def hud_rect(name):
    """A rectangle of the screens as the game's layout code gives it: xvfb_common.sh writes
    hud_points' lines to $XVFB_HUD_POINTS_FILE."""
    with open(os.environ["XVFB_HUD_POINTS_FILE"]) as f:
        for line in f:
            words = line.split()
            if words and words[0] == name:
                return tuple(int(v) for v in words[1:])
    sys.exit(f"no screen point {name}")


def hotbar_shows(win):
    r, g, b = win.mean_rgb(*hud_rect("hotbar_frame"))
    return r >= 150 and r > b and g > b


def tile_shows(win):
    for edge in ("lan_tile_left_edge", "lan_tile_right_edge"):
        r, g, b = win.mean_rgb(*hud_rect(edge))
        if not (b >= 150 and b - r >= 70):
            return False
    return True


def listed(host_display, host_window, guest_display, guest_window, seconds, ready=None):
    """Prints "host <t> tile <t>": the first moments the host's world frame and the guest's
    LAN tile were seen, each the time just before the reading that first found it."""
    host, guest = Window(host_display, host_window), Window(guest_display, guest_window)
    hotbar_shows(host)
    tile_shows(guest)
    if ready:
        with open(ready, "w") as f:
            f.write("ready\n")
    end = time.monotonic() + float(seconds)
    seen_host = seen_tile = None
    while time.monotonic() < end and (seen_host is None or seen_tile is None):
        t = time.monotonic()
        if seen_host is None and hotbar_shows(host):
            seen_host = t
        t = time.monotonic()
        if seen_tile is None and tile_shows(guest):
            seen_tile = t
        time.sleep(0.005)
    print(f"host {seen_host or 'none'} tile {seen_tile or 'none'}")


def linkcheck(role, seconds=10.0):
    port = 47777
    if role == "listen":
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(("0.0.0.0", port))
        s.settimeout(seconds)
        try:
            s.recvfrom(64)
        except socket.timeout:
            sys.exit(1)
        return
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            s.sendto(b"probe", ("255.255.255.255", port))
        except OSError:
            pass
        time.sleep(0.02)


def feed(fifo, go, log, seconds=1.0):
    """Writes the microphone in 5 ms pieces at the wall clock's pace, so the pipe never
    holds more than the reader is about to take: silence, and once GO exists SECONDS of
    the tone, then silence again. The game may close and reopen its microphone; each
    opening gets a fresh stream. Logs "tone <time> <bytes waiting in the pipe>".

    A piece is the game's microphone buffer (256 frames, src/audio/device.cpp), each in
    one write. The Windows program under Wine needs it so: SDL's Windows file reads make
    one ReadFile a buffer and take a short read for the end of the file, closing the
    microphone for good, and Wine's ReadFile on a pipe gives what it holds, as read(2)
    does (it waits only when the pipe is empty). Whole buffers written at once (at most
    PIPE_BUF, so never split) fill every read. Linux's stdio reads until the buffer is
    full, which any piece size serves."""
    piece = 256
    silence = bytes(piece * FRAME_BYTES)
    toned = False
    phase = 0
    while True:
        fd = os.open(fifo, os.O_WRONLY)  # waits for the game to open its microphone
        start = time.monotonic()
        written = 0
        tone_left = 0
        try:
            while True:
                due = start + written / RATE
                now = time.monotonic()
                if due > now:
                    time.sleep(due - now)
                waiting = struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]
                if waiting > 2 * 512 * FRAME_BYTES:
                    # The reader fell behind (a paused capture, a slow machine): like a
                    # real microphone's, the samples of this moment are lost.
                    written += piece
                    continue
                if not toned and os.path.exists(go):
                    toned = True
                    tone_left = int(RATE * float(seconds))
                    with open(log, "a") as out:
                        out.write(f"tone {time.monotonic():.6f} {waiting}\n")
                if tone_left > 0:
                    frames = []
                    for _ in range(piece):
                        v = 0.5 * math.sin(2 * math.pi * TONE_HZ * phase / RATE)
                        frames.append(struct.pack("<ff", v, v))
                        phase += 1
                    os.write(fd, b"".join(frames))
                    tone_left -= piece
                else:
                    os.write(fd, silence)
                written += piece
        except BrokenPipeError:
            os.close(fd)


def watch(path, stop, log):
    """Logs "<time> <size>" each time the speaker file grows, polling every millisecond."""
    last = -1
    with open(log, "w", buffering=1) as out:
        while not os.path.exists(stop):
            try:
                size = os.stat(path).st_size
            except FileNotFoundError:
                size = 0
            if size != last:
                out.write(f"{time.monotonic():.6f} {size}\n")
                last = size
            time.sleep(0.001)


def goertzel(samples, freq):
    k = 2 * math.cos(2 * math.pi * freq / RATE)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + k * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - k * s1 * s2
    return 2 * math.sqrt(max(power, 0.0)) / len(samples)  # amplitude of a sine at freq


def analyse(speaker, watchlog, feedlog):
    growth = [tuple(float(v) for v in line.split()) for line in open(watchlog)]
    tone = [line.split() for line in open(feedlog) if line.startswith("tone")]
    if not growth or not tone:
        print("no tone was fed or no speaker growth was logged")
        sys.exit(1)
    t_fed, waiting = float(tone[-1][1]), int(tone[-1][2])
    # The tone reaches the capture once what waited in the pipe before it has been read,
    # which the reader takes at the feed's pace.
    t_in = t_fed + waiting / (RATE * FRAME_BYTES)
    if growth[0][0] >= t_in:
        print("the speaker file was watched only after the tone was fed")
        sys.exit(1)
    first = int(growth[0][1]) // FRAME_BYTES * FRAME_BYTES
    with open(speaker, "rb") as f:
        f.seek(first)
        raw = f.read()
    n = len(raw) // FRAME_BYTES
    left = list(struct.unpack_from(f"<{2 * n}f", raw))[0::2]
    block = 480
    levels = [goertzel(left[i:i + block], TONE_HZ) for i in range(0, n - block, block)]
    if not levels or max(levels) < 0.02:
        print(f"no 440 Hz tone at the speaker (strongest 10 ms block {max(levels or [0]):.4f})")
        sys.exit(1)
    peak = max(levels)
    onset_block = next(i for i, v in enumerate(levels) if v > 0.25 * peak)
    # The first sample of the tone inside the blocks around the onset.
    lo = max(0, (onset_block - 1) * block)
    amp = max(abs(v) for v in left[onset_block * block:(onset_block + 4) * block])
    onset = next(i for i in range(lo, n) if abs(left[i]) > 0.2 * amp)
    onset_byte = first + onset * FRAME_BYTES
    # The write that put the onset into the file, and the onset's place inside it.
    t_out = None
    for (t_prev, size_prev), (t, size) in zip(growth, growth[1:]):
        if size > onset_byte:
            t_out = t + (onset_byte - max(size_prev, first)) / (RATE * FRAME_BYTES)
            break
    if t_out is None:
        print("the speaker file's growth does not cover the tone")
        sys.exit(1)
    # The pitch over the blocks that carry the tone: on a loaded machine it can reach the
    # speaker in pieces, with silence between them where the voice queue ran dry.
    loud = [i for i, v in enumerate(levels) if v > 0.25 * peak and i > onset_block]
    if len(loud) < 20:
        print(f"only {len(loud) * block * 1000 // RATE} ms of the tone at the speaker so far")
        sys.exit(1)
    steady = [v for i in loud[:100] for v in left[i * block:(i + 1) * block]]
    scan = {f: goertzel(steady, f) for f in range(400, 482, 2)}
    pitch = max(scan, key=scan.get)
    off = max(goertzel(steady, f) for f in (220, 660, 880))
    print(f"pitch {pitch} level {scan[pitch]:.3f} off-pitch {off:.3f} delay_ms {1000 * (t_out - t_in):.1f} "
          f"pipe_waiting_ms {1000 * waiting / (RATE * FRAME_BYTES):.1f} tone_ms {len(loud) * block * 1000 // RATE}")


def main():
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "count":
        count(args[0], *map(int, args[1:5]), args[5])
    elif cmd == "extent":
        extent(args[0], *map(int, args[1:5]))
    elif cmd == "listed":
        listed(*args)
    elif cmd == "linkcheck":
        linkcheck(args[0], *map(float, args[1:2]))
    elif cmd == "feed":
        feed(*args)
    elif cmd == "watch":
        watch(*args)
    elif cmd == "analyse":
        analyse(*args)
    else:
        sys.exit(f"unknown command {cmd}")


if __name__ == "__main__":
    main()
