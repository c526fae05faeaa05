#!/usr/bin/env python3
"""Helpers of bench/voice_delay.sh, plain python3 (no numpy):

  feed FIFO GO LOG TONES SPEECH   the microphone, written at the wall clock's pace: silence,
                                  and once GO exists TONES short 440 Hz tones (0.4 s, each
                                  followed by 1.6 s of silence), then SPEECH seconds of
                                  unbroken tone, then silence. Logs "tone <start> <bytes
                                  waiting in the pipe>" and "end <time>" for each tone.
  analyse SPEAKER WATCHLOG FEEDLOG
                                  each tone's delay from the microphone to the speaker, and
                                  the gaps inside the long one at the speaker

Audio is what SDL's disk driver reads and writes for the game: 32-bit float stereo at
48 kHz. Times are CLOCK_MONOTONIC, which every process of the machine shares. The watch
of the speaker file's growth is the LAN test's (tests/main/xvfb_lan_tools.py watch).
"""
import fcntl
import math
import os
import struct
import sys
import termios
import time

RATE = 48000
FRAME_BYTES = 8  # two f32 channels
TONE_HZ = 440.0
SHORT_TONE = 0.4
PAUSE = 1.6
BLOCK = 240  # 5 ms at the speaker
HEARD = 0.1  # a block whose loudest sample is above this carries the tone (fed at 0.5)


def feed(fifo, go, log, tones, speech):
    """Writes the microphone in 5 ms pieces at the wall clock's pace, so the pipe never
    holds more than the reader is about to take. The game opens its microphone once it
    has somebody to talk to; a reopened microphone gets a fresh stream."""
    piece = 240
    silence = bytes(piece * FRAME_BYTES)
    plan = [SHORT_TONE] * int(tones) + [float(speech)]
    started = False
    while True:
        fd = os.open(fifo, os.O_WRONLY)  # waits for the game to open its microphone
        start = time.monotonic()
        written = 0
        tone_left = pause_left = 0
        phase = 0
        try:
            while True:
                due = start + written / RATE
                now = time.monotonic()
                if due > now:
                    time.sleep(due - now)
                waiting = struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]
                if waiting > 2 * 512 * FRAME_BYTES:
                    # The reader fell behind: like a real microphone's, this moment is lost.
                    written += piece
                    continue
                if not started and os.path.exists(go):
                    started = True
                if started and tone_left <= 0 and pause_left <= 0 and plan:
                    tone_left = int(RATE * plan.pop(0))
                    phase = 0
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
                    if tone_left <= 0:
                        pause_left = int(RATE * PAUSE)
                        with open(log, "a") as out:
                            out.write(f"end {time.monotonic():.6f}\n")
                else:
                    os.write(fd, silence)
                    pause_left -= piece
                written += piece
        except BrokenPipeError:
            os.close(fd)


def time_of(growth, byte):
    """When the speaker file's write holding this byte was seen, and the byte's place in it."""
    for (_, size_prev), (t, size) in zip(growth, growth[1:]):
        if size > byte:
            return t + (byte - size_prev) / (RATE * FRAME_BYTES)
    return None


def analyse(speaker, watchlog, feedlog):
    growth = [tuple(float(v) for v in line.split()) for line in open(watchlog)]
    fed = [line.split() for line in open(feedlog)]
    starts = [float(w[1]) + int(w[2]) / (RATE * FRAME_BYTES) for w in fed if w[0] == "tone"]
    if not growth or not starts:
        sys.exit("no tone was fed or no speaker growth was logged")
    first = int(growth[0][1]) // FRAME_BYTES * FRAME_BYTES
    with open(speaker, "rb") as f:
        f.seek(first)
        raw = f.read()
    n = len(raw) // FRAME_BYTES
    left = struct.unpack_from(f"<{2 * n}f", raw)[0::2]
    loud = [max(map(abs, left[i:i + BLOCK])) > HEARD for i in range(0, n - BLOCK, BLOCK)]
    # Runs of loud blocks: (first block, blocks).
    runs = []
    for i, v in enumerate(loud):
        if v and (i == 0 or not loud[i - 1]):
            runs.append([i, 1])
        elif v:
            runs[-1][1] += 1
    delays = []
    missing = []
    onset_block = None
    for k, t_in in enumerate(starts):
        t_next = starts[k + 1] if k + 1 < len(starts) else math.inf
        onset_t = None
        for block, _ in runs:
            onset = next(i for i in range(block * BLOCK, (block + 1) * BLOCK) if abs(left[i]) > HEARD)
            t = time_of(growth, first + onset * FRAME_BYTES)
            if t is not None and t_in < t < t_next:
                onset_t = t
                onset_block = block
                break
        if onset_t is None:
            missing.append(k + 1)
            continue
        delays.append(1000 * (onset_t - t_in))
    # The long tone at the speaker: its blocks from the onset to the feed's end of it,
    # every quiet one a gap (the voice ran dry or was cut).
    if len(starts) in missing or not delays:
        print("missing_tones " + " ".join(map(str, missing)))
        sys.exit("the long tone was not found at the speaker")
    ends = [float(w[1]) for w in fed if w[0] == "end"]
    speech_blocks = int((ends[-1] - starts[-1]) * RATE) // BLOCK - 1 if len(ends) == len(starts) else 0
    span = loud[onset_block:onset_block + speech_blocks]
    gaps = sum(1 for i, v in enumerate(span) if not v and (i == 0 or span[i - 1]))
    quiet_ms = sum(1 for v in span if not v) * BLOCK * 1000 // RATE
    short = sorted(delays[:-1]) or sorted(delays)
    median = (short[(len(short) - 1) // 2] + short[len(short) // 2]) / 2
    print("delays_ms " + " ".join(f"{d:.1f}" for d in delays[:-1]))
    print(f"missing_tones {len(missing)}" + "".join(f" {k}" for k in missing))
    print(f"median_ms {median:.1f} min_ms {short[0]:.1f} max_ms {short[-1]:.1f} long_tone_delay_ms {delays[-1]:.1f}")
    # The disk driver's own clock: it writes a buffer, then sleeps a whole number of
    # milliseconds, so its speaker runs off 48 kHz by the rounding (a buffer of 256 frames,
    # 5.33 ms, is played every 5 ms or so: 6% fast), and a fast speaker empties a voice
    # queue that the microphone fills at the true rate.
    during = [(t, size) for t, size in growth if starts[-1] <= t <= ends[-1]] if ends else []
    if len(during) >= 2:
        rate = (during[-1][1] - during[0][1]) / FRAME_BYTES / (during[-1][0] - during[0][0])
        print(f"speaker_rate_hz {rate:.0f}")
    print(f"speech_s {len(span) * BLOCK / RATE:.1f} gaps {gaps} quiet_ms {quiet_ms}")


def main():
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "feed":
        feed(*args)
    elif cmd == "analyse":
        analyse(*args)
    else:
        sys.exit(f"unknown command {cmd}")


if __name__ == "__main__":
    main()
