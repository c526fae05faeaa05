#!/usr/bin/env python3
"""Reads a world file the way the game writes it, for the virtual-display tests.

world_file.py count FILE       prints the number of block edits, after checking that the
                               whole file reads (a torn file fails)
world_file.py dug FILE X Z R   prints how many edits made air within R columns of (X, Z)
world_file.py feet FILE        prints the player's feet position "x y z"
world_file.py move FILE DX DY DZ PITCH
                               moves the player by (DX, DY, DZ) and sets its pitch, in place
world_file.py placed FILE B    prints how many edits put block B in place
world_file.py items FILE ID    prints how many items of id ID the hotbar and the bag hold
world_file.py give FILE K ID N puts N items of id ID in hotbar slot K (0..8) and selects it
world_file.py look FILE PITCH  sets the player's pitch (radians, negative looks down)
world_file.py grow FILE FAR R [spread]
                               adds FAR stone edits a million blocks off in -x (a long-played
                               world's) and a room of purple wool round the player's feet,
                               R blocks to each side and 2R above and below, emptied inside
                               and lit by glowstone; with `spread`, the far edits are torches
                               one a column over 1,000 columns along x and as many along z
                               as there are edits
"""
import struct
import sys


def edits(path):
    b = open(path, "rb").read()
    assert b[:4] == b"QVND" and b[4] in (1, 2, 3), "bad header"
    at = 38  # magic, version, the player's eight floats, the selected slot
    for _ in range(41):  # hotbar, bag, armour and the held stack
        (item,) = struct.unpack_from("<H", b, at)
        at += 2 if item == 0xFFFF else 6
    at += 1 + 17 * b[at]  # the animal records
    (count,) = struct.unpack_from("<I", b, at)
    at += 4
    found = [struct.unpack_from("<iiiB", b, at + 13 * i) for i in range(count)]
    at += 13 * count
    at += 1 + 20 * b[at]  # the cart records
    assert at <= len(b), "file ends early"
    return found


# The player's feet, then its yaw and pitch: after the four magic bytes, the version and
# the clock.
PLAYER_AT = 9


def feet(path):
    b = open(path, "rb").read()
    assert b[:4] == b"QVND", "not a world file"
    return struct.unpack_from("<3f", b, PLAYER_AT)


def move(path, dx, dy, dz, pitch):
    b = bytearray(open(path, "rb").read())
    assert b[:4] == b"QVND", "not a world file"
    x, y, z, yaw = struct.unpack_from("<4f", b, PLAYER_AT)
    struct.pack_into("<5f", b, PLAYER_AT, x + dx, y + dy, z + dz, yaw, pitch)
    open(path, "wb").write(b)


def slots(b):
    """(offset, id, count) of the hotbar's nine slots, then the bag's 27; count 0 when empty."""
    at, found = 38, []
    for _ in range(36):
        (item,) = struct.unpack_from("<H", b, at)
        if item == 0xFFFF:
            found.append((at, item, 0))
            at += 2
        else:
            found.append((at, item, struct.unpack_from("<I", b, at + 2)[0]))
            at += 6
    return found


def give(path, k, item, count):
    b = bytearray(open(path, "rb").read())
    edits(path)  # the whole file reads before it is changed
    at, old, _ = slots(b)[k]
    size = 2 if old == 0xFFFF else 6
    b[at:at + size] = struct.pack("<HI", item, count)
    b[37] = k
    open(path, "wb").write(bytes(b))


def edit_count_at(b):
    """Where the edit count of a world file stands."""
    at = 38
    for _ in range(41):
        (item,) = struct.unpack_from("<H", b, at)
        at += 2 if item == 0xFFFF else 6
    return at + 1 + 17 * b[at]


def grow(path, far, r, spread=False):
    b = open(path, "rb").read()
    old = edits(path)
    x, y, z = (int(v // 1) for v in feet(path))
    at = edit_count_at(b)
    if spread:
        added = [(-1000000 + i % 1000 * 16 + 8, 64, i // 1000 * 16 + 8, 17) for i in range(far)]
    else:
        added = [(-1000000 + i % 512, 5 + i // (512 * 512), i // 512 % 512, 3) for i in range(far)]
    taken = {(ex, ey, ez) for ex, ey, ez, _ in old}
    box = []
    for bx in range(x - r, x + r + 1):
        for by in range(y - 2 * r, y + 2 * r + 1):
            for bz in range(z - r, z + r + 1):
                shell = abs(bx - x) == r or abs(bz - z) == r or abs(by - y) == 2 * r
                # Glowstone in the floor's inner corners: a closed room is dark without it.
                lamp = by == y - 2 * r and abs(bx - x) == r - 1 and abs(bz - z) == r - 1
                box.append((bx, by, bz, 53 if lamp else 26 if shell else 0))
    added += [e for e in box if e[:3] not in taken]
    records = b"".join(struct.pack("<iiiB", *e) for e in old + added)
    rest = b[at + 4 + 13 * len(old):]
    open(path, "wb").write(b[:at] + struct.pack("<I", len(old) + len(added)) + records + rest)


def look(path, pitch):
    b = bytearray(open(path, "rb").read())
    edits(path)
    struct.pack_into("<f", b, 25, pitch)  # after the clock, the feet and the yaw
    open(path, "wb").write(bytes(b))


def main():
    what, path = sys.argv[1], sys.argv[2]
    if what == "count":
        print(len(edits(path)))
    elif what == "dug":
        cx, cz, r = (int(v) for v in sys.argv[3:6])
        print(sum(1 for x, _, z, block in edits(path) if block == 0 and abs(x - cx) <= r and abs(z - cz) <= r))
    elif what == "feet":
        print("{:.3f} {:.3f} {:.3f}".format(*feet(path)))
    elif what == "move":
        move(path, *(float(v) for v in sys.argv[3:7]))
    elif what == "placed":
        print(sum(1 for *_, block in edits(path) if block == int(sys.argv[3])))
    elif what == "items":
        edits(path)
        want = int(sys.argv[3])
        print(sum(n for _, item, n in slots(open(path, "rb").read()) if item == want))
    elif what == "look":
        look(path, float(sys.argv[3]))
    elif what == "grow":
        grow(path, int(sys.argv[3]), int(sys.argv[4]), len(sys.argv) > 5 and sys.argv[5] == "spread")
    elif what == "give":
        give(path, *(int(v) for v in sys.argv[3:6]))
    else:
        sys.exit(f"unknown request {what}")


if __name__ == "__main__":
    main()
