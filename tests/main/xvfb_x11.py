#!/usr/bin/env python3
"""Input and frame waits for the virtual-display tests, straight through Xlib (plain
python3, no modules): what xvfb_common.sh's held clicks, key presses and pixel waits run.
The display is $DISPLAY; WINDOW is an X window id.

  find NAME [OTHER...]             prints the id of a window of that name that is none of
                                   the OTHER ids (none: exit 1)
  norepeat                         turns the display's key repeat off
  ping                             exit 0 once the display takes a connection
  frames WINDOW N SECONDS          waits until the window has shown N new frames
  click WINDOW X Y BUTTON          moves to (X, Y) in the window, presses BUTTON, releases
                                   it once frames were drawn with it held
  button WINDOW BUTTON down|up     presses or releases a button, then waits for frames
  move WINDOW X Y                  puts the pointer at (X, Y) in the window: a warp, which
                                   the raw motion a captured mouse is read by never sees
  key WINDOW KEYSYM [SECONDS]      presses a key, holds it for SECONDS at least and until
                                   frames were drawn with it held, releases it
  pixel WINDOW X Y W H EXPR SECONDS
                                   waits until EXPR (python, of the rectangle's mean r g b,
                                   0..255) holds; prints the last mean; exit 1 on the deadline
  pixels WINDOW SECONDS X Y W H EXPR [X Y W H EXPR...]
                                   the same for several rectangles at once, all in one frame
  close WINDOW                     sends WM_DELETE_WINDOW, as a window manager's close button

A frame is known by the X server's damage reports on the window: the game's presentation
of each software-rendered frame draws into it. Where the DAMAGE extension is missing, a
frame is taken as a generous FALLBACK_FRAME seconds instead.
"""
import ctypes
import os
import sys
import time

FALLBACK_FRAME = 0.5
# Damage reports closer than this belong to one presentation.
SAME_FRAME = 0.004
# Frames a press is held over: the one being drawn when it came may have read the input
# before it, so the one after that surely saw it held.
HOLD_FRAMES = 2
# A game that draws no frame for this long is stuck, not slow.
STUCK = float(os.environ.get("XVFB_STUCK_SECONDS", "60"))


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint8)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


def load():
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                               ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_int]
    x.XStringToKeysym.restype = ctypes.c_ulong
    x.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x.XKeysymToKeycode.restype = ctypes.c_ubyte
    x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    t = ctypes.cdll.LoadLibrary("libXtst.so.6")
    t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    t.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    try:
        d = ctypes.cdll.LoadLibrary("libXdamage.so.1")
        d.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_int)]
        d.XDamageCreate.restype = ctypes.c_ulong
        d.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        d.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    except OSError:
        d = None
    return x, t, d


# Errors are answers here (a window that closed), not the end of the program.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, error: 0)


def image_mean(x11, image, w, h):
    """The mean (r, g, b) of a w x h ZPixmap image of 32 bits a pixel, which it frees."""
    im = image.contents
    if im.bits_per_pixel != 32:
        sys.exit(f"unexpected {im.bits_per_pixel} bits per pixel")
    r = g = b = 0
    for row in range(h):
        base = row * im.bytes_per_line
        for col in range(w):
            at = base + 4 * col
            b += im.data[at]
            g += im.data[at + 1]
            r += im.data[at + 2]
    x11.XFree(im.data)
    x11.XFree(image)
    n = w * h
    return (r // n, g // n, b // n)


class WindowAttributes(ctypes.Structure):
    _fields_ = [("pad", ctypes.c_long * 32)]


class Screen:
    def __init__(self, window):
        self.x, self.t, self.d = load()
        self.x.XSetErrorHandler.argtypes = [ERROR_HANDLER.__class__]
        self.x.XSetErrorHandler(ERROR_HANDLER)
        self.x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(None)
        if not self.dpy:
            sys.exit(f"cannot open display {os.environ.get('DISPLAY')}")
        self.window = int(window)
        self.damage = None
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if self.d and self.d.XDamageQueryExtension(self.dpy, ctypes.byref(event_base), ctypes.byref(error_base)):
            self.damage_event = event_base.value  # XDamageNotify is the extension's first event
            self.damage = self.d.XDamageCreate(self.dpy, self.window, 3)  # XDamageReportNonEmpty
        self.x.XSync(self.dpy, 0)
        self.drain()

    def drain(self):
        """Takes the reports queued so far; true if any was a frame."""
        seen = False
        ev = XEvent()
        while self.x.XPending(self.dpy):
            self.x.XNextEvent(self.dpy, ctypes.byref(ev))
            if self.damage is not None and ev.type == self.damage_event:
                seen = True
        if seen:
            self.d.XDamageSubtract(self.dpy, self.damage, 0, 0)
            self.x.XFlush(self.dpy)
        return seen

    def exists(self):
        attributes = WindowAttributes()
        return self.x.XGetWindowAttributes(self.dpy, self.window, ctypes.byref(attributes)) != 0

    def frames(self, n, seconds=STUCK, or_gone=False):
        """Waits for n new frames; false if the window showed none for `seconds`. With
        or_gone, a window that closed meanwhile ends the wait too."""
        if self.damage is None:
            time.sleep(FALLBACK_FRAME * n)
            return True
        self.x.XSync(self.dpy, 0)
        self.drain()  # what was drawn before the call is no new frame
        got = 0
        last_frame = time.monotonic()
        while got < n:
            if self.drain():
                got += 1
                last_frame = time.monotonic()
                time.sleep(SAME_FRAME)
                self.drain()
            elif time.monotonic() - last_frame > seconds:
                return False
            elif or_gone and not self.exists():
                return True
            else:
                time.sleep(0.002)
        return True

    def need_frames(self, n, what):
        # A press may close the window (the quit button acts on the press): that ends the
        # wait as well as a drawn frame.
        if not self.frames(n, or_gone=True):
            sys.exit(f"the window drew no frame for {STUCK:.0f} s {what}")

    def move(self, x, y):
        self.x.XWarpPointer(self.dpy, 0, self.window, 0, 0, 0, 0, x, y)
        self.x.XFlush(self.dpy)

    def button(self, button, down):
        self.t.XTestFakeButtonEvent(self.dpy, button, 1 if down else 0, 0)
        self.x.XFlush(self.dpy)

    def key(self, name, down):
        code = self.x.XKeysymToKeycode(self.dpy, self.x.XStringToKeysym(name.encode()))
        if not code:
            sys.exit(f"no key code for {name}")
        self.t.XTestFakeKeyEvent(self.dpy, code, 1 if down else 0, 0)
        self.x.XFlush(self.dpy)

    def mean_rgb(self, x, y, w, h):
        image = self.x.XGetImage(self.dpy, self.window, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        return image_mean(self.x, image, w, h)

    def close(self):
        ev = ClientMessage()
        ev.type = 33  # ClientMessage
        ev.window = self.window
        ev.message_type = self.x.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        ev.format = 32
        ev.data[0] = self.x.XInternAtom(self.dpy, b"WM_DELETE_WINDOW", 0)
        self.x.XSendEvent(self.dpy, self.window, 0, 0, ctypes.byref(ev))
        # A flush is not enough: a server that finds this connection closed before it read
        # the request (a busy server, a tool that exits at once) drops it unread, and the
        # game never hears of the close. The round trip returns once the server has sent it.
        self.x.XSync(self.dpy, 0)


def find(name, others=()):
    """A window by its exact name, not one of others (copies of the game on one display
    share a name). xdotool's search can hang for good when a window goes away while it
    walks the tree; here an error only skips that window."""
    x, _, _ = load()
    x.XSetErrorHandler.argtypes = [ERROR_HANDLER.__class__]
    x.XSetErrorHandler(ERROR_HANDLER)
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                             ctypes.POINTER(ctypes.c_uint)]
    x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
    dpy = x.XOpenDisplay(None)
    if not dpy:
        sys.exit(f"cannot open display {os.environ.get('DISPLAY')}")
    todo = [x.XDefaultRootWindow(dpy)]
    while todo:
        w = todo.pop()
        title = ctypes.c_char_p()
        if x.XFetchName(dpy, w, ctypes.byref(title)) and title.value is not None:
            if title.value.decode(errors="replace") == name and str(w) not in others:
                print(w)
                return
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if x.XQueryTree(dpy, w, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count)):
            todo.extend(children[i] for i in range(count.value))
            if children:
                x.XFree(children)
    sys.exit(1)


def no_repeat():
    """Turns the display's key repeat off: a key held over slow frames would otherwise
    press again and again, and the game takes every press (the bag opens and closes)."""
    x, _, _ = load()
    x.XAutoRepeatOff.argtypes = [ctypes.c_void_p]
    dpy = x.XOpenDisplay(None)
    if not dpy:
        sys.exit(f"cannot open display {os.environ.get('DISPLAY')}")
    x.XAutoRepeatOff(dpy)
    x.XSync(dpy, 0)


def main():
    if sys.argv[1] == "find":
        find(sys.argv[2], sys.argv[3:])
        return
    if sys.argv[1] == "norepeat":
        no_repeat()
        return
    if sys.argv[1] == "ping":
        x, _, _ = load()
        sys.exit(0 if x.XOpenDisplay(None) else 1)
    cmd, window, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    s = Screen(window)
    if cmd == "frames":
        if not s.frames(int(args[0]), float(args[1])):
            sys.exit(f"the window drew no frame for {args[1]} s")
    elif cmd == "click":
        x, y, button = int(args[0]), int(args[1]), int(args[2])
        # A warp onto the point the pointer already stands on sends no motion: step off
        # it first, so the game always sees the pointer arrive where it is clicked.
        s.move(x + 1 if x < 1 else x - 1, y)
        s.move(x, y)
        s.need_frames(1, "after the pointer moved")
        s.button(button, True)
        s.need_frames(HOLD_FRAMES, "with the button held")
        s.button(button, False)
        s.need_frames(1, "after the button was released")
    elif cmd == "move":
        s.move(int(args[0]), int(args[1]))
    elif cmd == "button":
        button, down = int(args[0]), args[1] == "down"
        s.button(button, down)
        s.need_frames(HOLD_FRAMES, f"after the button went {args[1]}")
    elif cmd == "key":
        hold = float(args[1]) if len(args) > 1 else 0.0
        end = time.monotonic() + hold
        s.key(args[0], True)
        s.need_frames(HOLD_FRAMES, f"with {args[0]} held")
        if time.monotonic() < end:
            time.sleep(end - time.monotonic())
        s.key(args[0], False)
        s.need_frames(1, f"after {args[0]} was released")
    elif cmd in ("pixel", "pixels"):
        if cmd == "pixel":
            seconds, checks = float(args[5]), [args[0:5]]
        else:
            seconds, checks = float(args[0]), [args[i:i + 5] for i in range(1, len(args), 5)]
        checks = [(tuple(int(v) for v in c[0:4]), compile(c[4], "condition", "eval")) for c in checks]
        end = time.monotonic() + seconds
        while True:
            means = [s.mean_rgb(*rect) for rect, _ in checks]
            if all(rgb is not None and eval(test, {}, dict(zip("rgb", rgb))) for rgb, (_, test) in zip(means, checks)):
                print(*means[0])
                return
            if time.monotonic() > end:
                print(*(means[0] or ("none",)))
                sys.exit(1)
            time.sleep(0.05)
    elif cmd == "close":
        s.close()
    else:
        sys.exit(f"unknown command {cmd}")
    # Whatever the command sent last is read by the server before this connection closes.
    s.x.XSync(s.dpy, 0)


if __name__ == "__main__":
    main()
