#!/usr/bin/env python3
"""A throwaway update server for the updater's loopback tests.

https_server.py DIR PROGRAM: makes a certificate authority and a server certificate for "localhost"
(plus a second, unrelated authority) with the openssl command, writes the test archives (their
programs are copies of PROGRAM, a real one of this platform, each with a marker word), then
serves DIR over HTTPS on 127.0.0.1 at an ephemeral port and prints "port N" on one line.
The test writes manifest.json into DIR whenever it likes; files are read at each request.

Paths: /<file> plainly; /nolength/<file> without a content-length; /stall/<file> stops after
70,000 bytes and holds the connection; /stallonce/<file> does that only the first time;
/redirect-http/<file> redirects to plain http; /missing gives 404. The server ends itself after
a few minutes in case the test that started it died.
"""
import http.server
import os
import ssl
import subprocess
import sys
import threading
import zipfile

LIFETIME_S = 300
STALL_AT = 70000
STAMP = (2020, 1, 1, 0, 0, 0)


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(folder):
    for ca in ("ca", "other_ca"):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                "-subj", "/CN=Quarvelle test " + ca, "-keyout", ca + ".key", "-out", ca + ".pem",
                cwd=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
            "-keyout", "server.key", "-out", "server.csr", cwd=folder)
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem",
            cwd=folder)


def entry(name, mode):
    info = zipfile.ZipInfo(name, STAMP)
    info.create_system = 3  # unix, so the mode bits below are honoured
    info.external_attr = mode << 16
    return info


def program(marker_word, size):
    """A copy of the marker program that writes marker_word beside itself, padded to size
    bytes (or just past the word when the program is larger)."""
    with open(sys.argv[2], "rb") as f:
        body = f.read() + b"\nmarker=" + marker_word.encode() + b"\n"
    line = b"#" * 79 + b"\n"
    body += line * max(0, (size - len(body)) // len(line))
    return body + b"#" * max(0, size - len(body) - 1) + b"\n"


def other_processor(data):
    """The program as if built for AArch64: the ELF header's machine field changed."""
    return data[:18] + (183).to_bytes(2, "little") + data[20:]


def windows_program(size):
    """A PE32+ AMD64 GUI program's headers, padded to size bytes."""
    data = bytearray(size)
    data[0:2] = b"MZ"
    data[0x3c:0x40] = (0x80).to_bytes(4, "little")
    data[0x80:0x84] = b"PE\0\0"
    data[0x84:0x86] = (0x8664).to_bytes(2, "little")
    data[0x94:0x96] = (0xf0).to_bytes(2, "little")
    data[0x96:0x98] = (0x22).to_bytes(2, "little")
    data[0x98:0x9a] = (0x20b).to_bytes(2, "little")
    data[0xdc:0xde] = (2).to_bytes(2, "little")
    return bytes(data)


def write_zip(path, members):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as archive:
        for info, data in members:
            archive.writestr(info, data)


def make_archives(folder):
    join = lambda name: os.path.join(folder, name)
    # The game beside its data: the largest file is the program.
    write_zip(join("game.zip"), [
        (entry("quarvelle", 0o100755), program("new", 3_000_000)),
        (entry("data/level.bin", 0o100644), b"\x01" * 1_000_000),
        (entry(".big_hidden", 0o100644), b"\x02" * 4_000_000),
    ])
    # For the progress steps: exactly 150,000 bytes on the wire when the program fits in
    # that, else just the program (an instrumented build's is over a megabyte); the test
    # reads the size it is served.
    size = 140_000
    for _ in range(3):
        write_zip(join("body.zip"), [(entry("quarvelle", 0o100755), program("small", size))])
        size += 150_000 - os.path.getsize(join("body.zip"))
    assert os.path.getsize(join("body.zip")) >= 150_000
    write_zip(join("dotdot.zip"), [
        (entry("../escaped.txt", 0o100644), b"outside"),
        (entry("quarvelle", 0o100755), program("dotdot", 1000)),
    ])
    # A link to a large file elsewhere must neither be followed nor picked.
    write_zip(join("symlink.zip"), [
        (entry("huge", 0o120777), b"/usr/bin/bsdtar"),
        (entry("quarvelle", 0o100755), program("linked", 500)),
    ])
    # A link to a folder outside, then a file written through it.
    write_zip(join("linkdir.zip"), [
        (entry("escape", 0o120777), os.path.join(folder, "outside").encode()),
        (entry("escape/planted", 0o100644), b"through the link"),
        (entry("quarvelle", 0o100755), program("linkdir", 500)),
    ])
    # The largest member is no program of this platform: the update fails, nothing changes.
    write_zip(join("data.zip"), [
        (entry("quarvelle", 0o100755), program("data", 1000)),
        (entry("data/world.bin", 0o100644), b"\x03" * 3_000_000),
    ])
    write_zip(join("aarch64.zip"), [
        (entry("quarvelle", 0o100755), other_processor(program("aarch64", 3_000_000))),
        (entry("small", 0o100755), program("small", 1000)),
    ])
    write_zip(join("pe.zip"), [
        (entry("quarvelle.exe", 0o100755), windows_program(3_000_000)),
        (entry("small", 0o100755), program("small", 1000)),
    ])
    # An absolute member, which the extractor would unpack below the folder as a relative one.
    write_zip(join("absolute.zip"), [
        (entry(os.path.join(folder, "absolute", "quarvelle"), 0o100755), program("absolute", 3_000_000)),
        (entry("small", 0o100755), program("small", 1000)),
    ])
    write_zip(join("dots.zip"), [
        (entry(".quarvelle", 0o100755), program("dots", 2000)),
        (entry(".config/.settings", 0o100644), b"x" * 100),
    ])
    os.makedirs(join("outside"), exist_ok=True)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    stalled_once = set()
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def file(self, name):
        path = os.path.join(self.server.folder, name)
        if "/" in name or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def do_GET(self):
        mode, _, name = self.path.lstrip("/").rpartition("/")
        if mode == "redirect-http":
            self.send_response(302)
            self.send_header("Location", "http://localhost:%d/%s" % (self.server.server_port, name))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = self.file(name)
        if body is None or mode not in ("", "nolength", "stall", "stallonce"):
            self.send_error(404)
            return
        if mode == "stallonce":
            with Handler.lock:
                mode = "" if name in Handler.stalled_once else "stall"
                Handler.stalled_once.add(name)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if mode == "nolength":
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if mode == "stall":
            self.wfile.write(body[:STALL_AT])
            self.wfile.flush()
            self.server.stopping.wait(60)
            self.close_connection = True
            return
        self.wfile.write(body)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that gives up mid-body (the caps, the stall) is expected


def main():
    folder = os.path.abspath(sys.argv[1])
    make_certificates(folder)
    make_archives(folder)
    server = Server(("127.0.0.1", 0), Handler)
    server.folder = folder
    server.stopping = threading.Event()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Timer(LIFETIME_S, lambda: os._exit(0)).start()
    print("port %d" % server.server_port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
