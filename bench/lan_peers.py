#!/usr/bin/env python3
"""Peers that speak the LAN protocol to a real host, for bench/lan_hostile.sh: honest ones
that time their hand-shakes and what arrives, and hostile ones. A frame is a u32 length
(little-endian) and a body: the tag, then the fields, little-endian. Plain python3.

  idle HOST PORT N SECONDS [STOP]   holds N connections that never say Hello, each opened
                                    again at once when the host ends it, until STOP exists
  joins HOST PORT COUNT GAP TIMEOUT [DELAY]
                                    COUNT honest hand-shakes one after another (GAP s apart),
                                    each saying Hello DELAY s after its connection and leaving
                                    once its Welcome starts; "welcomed", "rejected", "closed" or
                                    "timeout" for each, and a summary
  observe HOST PORT SECONDS [HZ]    a joined guest: the SetBlocks relayed to it each second,
                                    each PlayerLeft and the first pose of each player; sends a
                                    pose of its own HZ times a second
  flood HOST PORT RATE SECONDS X    distinct far SetBlocks (column x = X) at RATE a second, 0
                                    as fast as the link takes them; joins again each time the
                                    host ends the link, and goes on with the next cells
  slowread HOST PORT RATE SECONDS   says Hello, then reads RATE bytes a second (0: nothing);
                                    its rate every 5 s and when the host ended the link
  posegap HOST PORT SECONDS         says Hello and reads all, at most SECONDS, until ten
                                    seconds after the follow-up: its Welcome's time, the
                                    SetBlocks of the follow-up and the longest time without a
                                    pose of another player

Times are CLOCK_MONOTONIC, which every process of the machine shares.
"""
import os
import select
import signal
import socket
import struct
import sys
import threading
import time

PROTOCOL_VERSION = 4
HELLO, WELCOME, SET_BLOCK, PLAYER_STATE, PLAYER_LEFT, REJECT = 1, 2, 3, 4, 6, 10
WELCOME_HEAD = 19  # tag .. count


def now():
    return time.monotonic()


def frame(body):
    return struct.pack("<I", len(body)) + body


def hello(look=1):
    return frame(struct.pack("<BBI", HELLO, PROTOCOL_VERSION, look))


def pose(player, x):
    return frame(struct.pack("<BBIfffffI", PLAYER_STATE, player, 1, x, 80.0, 0.0, 0.0, 0.0, 0))


def set_block(k, x):
    # 200 cells a column, far below the world's players in -x: each k a cell of its own.
    return frame(struct.pack("<BiiiB", SET_BLOCK, -2000000 - k // 200, 10 + k % 200, x, 1))


def frames(buf):
    """The whole frames at the start of buf as (tag, body offset), and the bytes they take."""
    out, at, n = [], 0, len(buf)
    while n - at >= 5:
        (length,) = struct.unpack_from("<I", buf, at)
        if n - at - 4 < length:
            break
        out.append((buf[at + 4], at + 4))
        at += 4 + length
    return out, at


def connect(host, port, timeout=10.0):
    s = socket.create_connection((host, port), timeout=timeout)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def handshake(s, timeout, delay=0.0):
    """Says Hello (`delay` seconds after the connection) and reads the reply's start:
    ("welcomed", bytes) once a Welcome's head is in, else "rejected", "closed", "timeout"
    or another tag's name."""
    if delay > 0:
        time.sleep(delay)
    s.sendall(hello())
    buf, end = bytearray(), now() + timeout
    try:
        while True:
            if len(buf) >= 5:
                if buf[4] == REJECT:
                    return "rejected", buf
                if buf[4] != WELCOME:
                    return f"tag{buf[4]}", buf
                if len(buf) >= 4 + WELCOME_HEAD:
                    return "welcomed", buf
            left = end - now()
            if left <= 0:
                return "timeout", buf
            s.settimeout(left)
            data = s.recv(65536)
            if not data:
                return "closed", buf
            buf += data
    except socket.timeout:
        return "timeout", buf
    except OSError as e:
        return f"error{e.errno}", buf


def idle(host, port, n, seconds, stop=None):
    n, end = int(n), now() + float(seconds)
    held, opened, ended, lives = {}, 0, 0, []
    stopped = [False]
    signal.signal(signal.SIGINT, lambda *_: stopped.__setitem__(0, True))

    def open_one(i):
        nonlocal opened
        while now() < end:
            try:
                s = connect(host, port, 2)
                s.setblocking(False)
                held[i] = (s, now())
                opened += 1
                return
            except OSError:
                time.sleep(0.01)

    for i in range(n):
        open_one(i)
    while now() < end and not stopped[0] and not (stop and os.path.exists(stop)):
        readable, _, _ = select.select([s for s, _ in held.values()], [], [], 0.05)
        for i, (s, since) in list(held.items()):
            if s not in readable:
                continue
            try:
                data = s.recv(4096)
            except OSError:
                data = b""
            if not data:
                s.close()
                ended += 1
                lives.append(now() - since)
                del held[i]
                open_one(i)
    lives.sort()
    median = lives[len(lives) // 2] if lives else 0
    print(f"idle n={n} opened={opened} ended_by_host={ended} median_life_s={median:.3f}", flush=True)


def joins(host, port, count, gap, timeout, delay="0"):
    results, within3 = [], 0
    for k in range(int(count)):
        start, connected = now(), None
        try:
            s = connect(host, port, float(timeout))
            connected = now()
            result, _ = handshake(s, float(timeout), float(delay))
            s.close()
        except OSError:
            result = "connect_failed"
        took = now() - start
        results.append(result)
        # The game's own guest gives a hand-shake three seconds.
        within3 += result == "welcomed" and took <= 3
        print(f"join {k + 1} {result} connect={1000 * ((connected or now()) - start):.1f}ms "
              f"total={1000 * took:.1f}ms at {start:.3f}", flush=True)
        time.sleep(float(gap))
    print(f"summary welcomed={results.count('welcomed')} of {len(results)} (within 3 s: {within3}): "
          + ",".join(results), flush=True)


def observe(host, port, seconds, hz="0"):
    end, hz = now() + float(seconds), float(hz)
    s = connect(host, port)
    result, buf = handshake(s, 120)
    if result != "welcomed":
        print(f"observe: not welcomed ({result})", flush=True)
        return
    start, me, per_second, total, seen = now(), buf[5], {}, 0, set()
    print(f"observe welcomed id={me} at {start:.3f}", flush=True)
    s.settimeout(0.05)
    next_pose = now()
    while now() < end:
        if hz > 0 and now() >= next_pose:
            s.sendall(pose(me, 1.0))
            next_pose += 1 / hz
        try:
            data = s.recv(1 << 20)
        except socket.timeout:
            data = None
        except OSError as e:
            print(f"observe: error {e}", flush=True)
            break
        if data == b"":
            print("observe: the host ended the link", flush=True)
            break
        if data:
            buf += data
        got, taken = frames(buf)
        t = now()
        for tag, at in got:
            if tag == SET_BLOCK:
                per_second[int(t - start)] = per_second.get(int(t - start), 0) + 1
                total += 1
            elif tag == PLAYER_LEFT:
                print(f"observe left id={buf[at + 1]} at {t:.3f}", flush=True)
            elif tag == PLAYER_STATE and buf[at + 1] not in seen:
                seen.add(buf[at + 1])
                print(f"observe first pose id={buf[at + 1]} at {t:.3f}", flush=True)
        del buf[:taken]
    print(f"observe t0={start:.3f} total_setblocks={total}", flush=True)
    for second in sorted(per_second):
        print(f"sec {second} {per_second[second]}")


def drain(s, state):
    s.settimeout(None)
    try:
        while s.recv(1 << 20):
            pass
    except OSError as e:
        state["err"] = e.errno
    state["ended"] = now()


def flood(host, port, rate, seconds, x):
    rate, start, x = float(rate), now(), int(x)
    end, sent, links, drops = start + float(seconds), 0, 0, 0
    print(f"flood start {start:.3f}", flush=True)
    while now() < end:
        try:
            s = connect(host, port)
            result, _ = handshake(s, 30)
        except OSError as e:
            result = f"connect {e}"
        if result != "welcomed":
            print(f"flood: not welcomed ({result}) at t={now() - start:.3f}", flush=True)
            time.sleep(0.2)
            continue
        links += 1
        joined, sent_before = now(), sent
        state = {"ended": None, "err": None}
        threading.Thread(target=drain, args=(s, state), daemon=True).start()
        batch = 64 if rate == 0 else max(1, int(rate / 100))
        s.settimeout(30)
        reported = now()
        try:
            while now() < end and state["ended"] is None:
                if rate > 0:
                    due = joined + (sent - sent_before) / rate
                    if due > now():
                        time.sleep(due - now())
                s.sendall(b"".join(set_block(sent + i, x) for i in range(batch)))
                sent += batch
                if now() - reported >= 10:
                    reported = now()
                    print(f"flood t={now() - start:.1f} sent={sent}", flush=True)
        except OSError as e:
            state["err"] = e.errno
        wait_until = min(end, now() + 5)
        while state["ended"] is None and now() < wait_until:
            time.sleep(0.01)
        s.close()
        if state["ended"] is not None:
            drops += 1
            print(f"flood link {links} ended by host {state['ended'] - joined:.3f}s after join, "
                  f"sent {sent - sent_before} on it, err={state['err']}", flush=True)
    print(f"flood done sent={sent} links={links} drops={drops} elapsed={now() - start:.3f}", flush=True)


def slowread(host, port, rate, seconds):
    rate, start = float(rate), now()
    end = start + float(seconds)
    s = connect(host, port)
    s.sendall(hello())
    print(f"slowread hello at {now():.3f}", flush=True)
    got, ended, why, head, reported = 0, None, "", bytearray(), start
    piece = max(1, int(rate / 50))
    while now() < end:
        if rate == 0:
            # Takes nothing: only the host's other guests see when it is let go.
            time.sleep(0.05)
            continue
        due = start + got / rate
        if due > now():
            time.sleep(due - now())
        try:
            s.settimeout(max(0.01, end - now()))
            data = s.recv(piece)
        except socket.timeout:
            continue
        except OSError as e:
            ended, why = now(), f"errno={e.errno}"
            break
        if not data:
            ended, why = now(), "eof"
            break
        got += len(data)
        if len(head) < 6:
            head += data
            if len(head) >= 6:
                print(f"slowread id={head[5]} tag={head[4]} at {now():.3f}", flush=True)
        if now() - reported >= 5:
            reported = now()
            print(f"slowread t={now() - start:.1f} got={got} avg={got / (now() - start) / 1000:.1f}KB/s", flush=True)
    print(f"slowread rate={rate / 1000:.0f}KB/s got={got} ended={'%.3f' % (ended - start) if ended else 'no'} "
          f"{why} elapsed={now() - start:.3f}", flush=True)


def posegap(host, port, seconds):
    start = now()
    end = start + float(seconds)
    s = connect(host, port)
    s.sendall(hello())
    s.settimeout(0.5)
    buf, welcome, set_blocks, last_set_block, poses = bytearray(), None, 0, None, []
    # Done ten seconds after the first pose behind the follow-up: the gaps after it are
    # those of a joined game.
    behind = None  # the first pose after the last SetBlock so far
    while now() < end and not (behind and now() - behind > 10):
        try:
            data = s.recv(1 << 20)
        except socket.timeout:
            data = None
        except OSError as e:
            print(f"posegap: error {e}")
            break
        if data == b"":
            print("posegap: the host ended the link")
            break
        t = now()
        if data:
            buf += data
        got, taken = frames(buf)
        for tag, at in got:
            if tag == WELCOME and welcome is None:
                welcome = t
            elif tag == SET_BLOCK:
                set_blocks += 1
                last_set_block = t
                behind = None
            elif tag == PLAYER_STATE and welcome is not None:
                poses.append(t)
                if last_set_block and behind is None:
                    behind = t
            elif tag == REJECT:
                print("posegap: rejected")
                return
        del buf[:taken]
    if welcome is None:
        print("posegap: no Welcome")
        return
    times = [welcome] + poses + [now()]
    gaps = [b - a for a, b in zip(times, times[1:])]
    longest = max(range(len(gaps)), key=gaps.__getitem__)
    after = [g for a, g in zip(times[1:], gaps[1:]) if last_set_block and a > last_set_block]
    first = f"{poses[0] - welcome:.3f}" if poses else "none"
    print(f"posegap connect_to_welcome={welcome - start:.3f} setblocks={set_blocks} "
          f"follow_up_end={(last_set_block - welcome) if last_set_block else 0:.3f} first_pose_after_welcome={first} "
          f"longest_gap={gaps[longest]:.3f} (from {times[longest] - welcome:.3f} s after Welcome) poses={len(poses)} "
          f"longest_gap_after_follow_up={max(after) if after else 0:.3f}", flush=True)


def main():
    commands = {"idle": idle, "joins": joins, "observe": observe, "flood": flood, "slowread": slowread,
                "posegap": posegap}
    if len(sys.argv) < 4 or sys.argv[1] not in commands:
        sys.exit(__doc__)
    commands[sys.argv[1]](sys.argv[2], int(sys.argv[3]), *sys.argv[4:])


if __name__ == "__main__":
    main()
