#!/usr/bin/env python3
"""The helpers of bench/lan_join_edits.sh, plain python3:

  port FILE                   waits for the host's beacon (from 10.214.0.1) and writes its
                              game port to FILE
  editor HOSTIP PORTFILE GO OUT SEED
                              a guest speaking the protocol: joins, takes its whole greeting,
                              writes OUT/editor.ready, then for each connection the relay
                              takes (GO, GO2, ...) edits 1,500 cells at 500 a second, adding
                              each batch to OUT/editor.plan and its number to OUT/editor.done
  relay IP BCAST HOSTIP PORTFILE GO OUT
                              announces a game on IP's side, passes each connection on to the
                              host, writes GO (GO2, ...) as each comes, and records what the
                              newcomer received to OUT/stream<N>.bin; OUT/relay.status holds
                              "<SetBlocks> <time of the last> <bytes> <now>"
  compare STREAM WORLDFILE PLAN
                              the newcomer's cells (its Welcome's, then every SetBlock in
                              order, as the guest applies them) against the host's world file

The edits fall where the greeting starts: the far stone that world_file.py grow adds comes
first in the host's order, so the Welcome and the first pieces of the follow-up hold it.
Times are CLOCK_MONOTONIC.
"""
import os
import random
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "main"))
import world_file  # noqa: E402

VERSION = 4
DISCOVERY_PORT = 47777
RELAY_PORT = 40200
EDITS, RATE = 1500, 500.0
# world_file.py grow's far stone: cell i at (-1000000 + i % 512, 5 + i // 262144, i // 512 % 512).
FAR = 2000000
FIRST_CX = (-1000000) >> 4  # the first column in the host's order


def frames(buf, on_frame):
    """Calls on_frame(tag, offset of the body) for each whole frame; returns the bytes used."""
    at = 0
    while len(buf) - at >= 4:
        (n,) = struct.unpack_from("<I", buf, at)
        if len(buf) - at < 4 + n:
            break
        on_frame(buf[at + 4], at + 4)
        at += 4 + n
    return at


def port(path):
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    u.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    u.bind(("0.0.0.0", DISCOVERY_PORT))
    u.settimeout(180)
    while True:
        data, sender = u.recvfrom(64)
        if sender[0] == "10.214.0.1" and data[:4] == b"QVNB":
            with open(path, "w") as f:
                f.write(str(struct.unpack_from("<H", data, 5)[0]))
            return


def wait_for(path):
    while not os.path.exists(path):
        time.sleep(0.001)


def plan_of(rng):
    """Digs and places where the greeting starts, a new cell there, digs further along the
    order and new cells by the spawn (last in the order); every sixth edit puts back the
    cell dug five before, so one cell changes twice."""
    def far_cell(cx0, columns):
        while True:
            x = 16 * (cx0 + rng.randrange(columns)) + rng.randrange(16)
            y, z = 5 + rng.randrange(7), rng.randrange(512)
            if (y - 5) * 262144 + z * 512 + x + 1000000 < FAR:
                return (x, y, z)
    plan = []
    for k in range(EDITS):
        kind = k % 6
        if kind == 0:
            plan.append((*far_cell(FIRST_CX, 1), 0))
        elif kind == 1:
            plan.append((*far_cell(FIRST_CX + 1, 3), 26))
        elif kind == 2:
            plan.append((16 * (FIRST_CX + rng.randrange(4)) + rng.randrange(16), 14 + rng.randrange(4), rng.randrange(512), 26))
        elif kind == 3:
            plan.append((*far_cell(FIRST_CX + 20, 12), 0))
        elif kind == 4:
            plan.append((rng.randrange(-20, 20), 100 + rng.randrange(20), rng.randrange(-20, 20), 53))
        else:
            x, y, z, _ = plan[k - 5]
            plan.append((x, y, z, 1))
    return plan


def editor(host_ip, portfile, go, out, seed):
    wait_for(portfile)
    s = socket.create_connection((host_ip, int(open(portfile).read())))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    s.sendall(struct.pack("<IBBI", 6, 1, VERSION, 0))
    seen = {"welcome": 0, "set": 0, "last_set": time.monotonic()}

    def read():
        buf = bytearray()
        while True:
            got = s.recv(1 << 20)
            if not got:
                return
            buf += got

            def on_frame(tag, at):
                if tag == 2:
                    seen["welcome"] = struct.unpack_from("<I", buf, at + 15)[0]
                elif tag == 3:
                    seen["set"] += 1
                    seen["last_set"] = time.monotonic()
            del buf[:frames(buf, on_frame)]
    threading.Thread(target=read, daemon=True).start()
    log = open(os.path.join(out, "editor.log"), "w", buffering=1)
    # The greeting is through once its SetBlocks have stopped for 5 s.
    while not (seen["welcome"] and seen["set"] and time.monotonic() - seen["last_set"] > 5):
        time.sleep(0.2)
    log.write(f"{time.monotonic():.6f} greeted: {seen['welcome']} in the Welcome, {seen['set']} after it\n")
    open(os.path.join(out, "editor.ready"), "w").write("ready\n")
    for attempt in range(1, 1000):
        plan = plan_of(random.Random(int(seed) * 1000 + attempt))
        wait_for(go if attempt == 1 else f"{go}{attempt}")
        start = time.monotonic()
        log.write(f"{start:.6f} editing for connection {attempt}\n")
        for k, (x, y, z, block) in enumerate(plan):
            delay = start + k / RATE - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            s.sendall(struct.pack("<IBiiiB", 14, 3, x, y, z, block))
        with open(os.path.join(out, "editor.plan"), "a") as f:
            f.writelines("%d %d %d %d\n" % e for e in plan)
        log.write(f"{time.monotonic():.6f} {EDITS} edits sent\n")
        open(os.path.join(out, "editor.done"), "w").write(f"{attempt}\n")


def relay(ip, bcast, host_ip, portfile, go, out):
    log = open(os.path.join(out, "relay.log"), "w", buffering=1)

    def beacon():
        u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        u.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        while True:
            u.sendto(b"QVNB" + struct.pack("<BHB", VERSION, RELAY_PORT, 3), (bcast, DISCOVERY_PORT))
            time.sleep(1)
    threading.Thread(target=beacon, daemon=True).start()
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((ip, RELAY_PORT))
    listener.listen(4)
    host_port = int(open(portfile).read())
    seen = {"set": 0, "last_set": 0.0, "bytes": 0}

    def status():
        while True:
            tmp = os.path.join(out, "relay.status.tmp")
            with open(tmp, "w") as f:
                f.write(f"{seen['set']} {seen['last_set']:.6f} {seen['bytes']} {time.monotonic():.6f}\n")
            os.replace(tmp, os.path.join(out, "relay.status"))
            time.sleep(1)
    threading.Thread(target=status, daemon=True).start()
    for n in range(1, 1000):
        newcomer, _ = listener.accept()
        log.write(f"{time.monotonic():.6f} connection {n}\n")
        open(go if n == 1 else f"{go}{n}", "w").write("go\n")
        up = socket.create_connection((host_ip, host_port))
        for side in (newcomer, up):
            side.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

        def upward(newcomer=newcomer, up=up):
            while got := newcomer.recv(65536):
                up.sendall(got)
            up.shutdown(socket.SHUT_WR)

        def downward(newcomer=newcomer, up=up, n=n):
            buf = bytearray()
            first = True
            with open(os.path.join(out, f"stream{n}.bin"), "wb") as record:
                while got := up.recv(1 << 20):
                    if first:
                        first = False
                        log.write(f"{time.monotonic():.6f} connection {n}: first bytes from the host\n")
                    newcomer.sendall(got)
                    record.write(got)
                    seen["bytes"] += len(got)
                    buf += got

                    def on_frame(tag, _at):
                        if tag == 3:
                            seen["set"] += 1
                            seen["last_set"] = time.monotonic()
                    del buf[:frames(buf, on_frame)]
            log.write(f"{time.monotonic():.6f} connection {n} ended\n")
            newcomer.close()
        threading.Thread(target=upward, daemon=True).start()
        threading.Thread(target=downward, daemon=True).start()


def compare(stream, world, plan):
    def key(x, y, z):
        return ((x + (1 << 31)) << 40) | ((z + (1 << 31)) << 8) | y
    b = open(stream, "rb").read()
    cells = {}
    counts = {"welcome": 0, "set": 0}

    def on_frame(tag, at):
        if tag == 2:
            (count,) = struct.unpack_from("<I", b, at + 15)
            for x, y, z, block in struct.iter_unpack("<iiiB", b[at + 19:at + 19 + 13 * count]):
                if 0 <= y < 256:
                    cells[key(x, y, z)] = block
            counts["welcome"] = count
        elif tag == 3:
            x, y, z, block = struct.unpack_from("<iiiB", b, at + 1)
            if 0 <= y < 256:  # the guest leaves a cell outside the world's heights alone
                cells[key(x, y, z)] = block
            counts["set"] += 1
    frames(b, on_frame)
    host = {key(x, y, z): block for x, y, z, block in world_file.edits(world)}
    edited = {key(*map(int, line.split()[:3])) for line in open(plan)}
    wrong = [k for k in cells.keys() | host.keys() if cells.get(k) != host.get(k)]
    print(f"wrong {len(wrong)} (of them edited during the join {sum(k in edited for k in wrong)}); "
          f"host cells {len(host)}, newcomer cells {len(cells)}; Welcome {counts['welcome']}, "
          f"SetBlocks {counts['set']}; cells edited {len(edited)}")
    for k in wrong[:20]:
        x, y, z = (k >> 40) - (1 << 31), k & 255, ((k >> 8) & 0xFFFFFFFF) - (1 << 31)
        print(f"  ({x}, {y}, {z}): newcomer {cells.get(k)}, host {host.get(k)}")


def main():
    cmd, args = sys.argv[1], sys.argv[2:]
    {"port": port, "editor": editor, "relay": relay, "compare": compare}[cmd](*args)


if __name__ == "__main__":
    main()
