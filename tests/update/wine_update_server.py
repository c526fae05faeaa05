#!/usr/bin/env python3
"""The update server of the Windows updater's test under Wine.

wine_update_server.py DIR PORT LOG: makes a certificate authority and a server certificate
for "localhost" in DIR (https_server.py's), then serves DIR's files over HTTPS at PORT on
both loopback addresses (WinHTTP under Wine connects to the first address "localhost"
resolves to, which may be ::1), logging "GET <path> <status>" lines to LOG. Prints "ready"
once both listen; ends itself after a while in case the test that started it died.
"""
import os
import ssl
import socket
import sys
import threading

from https_server import Handler, Server, make_certificates

LIFETIME_S = 1500


class LoggingHandler(Handler):
    def log_request(self, code="-", size="-"):
        with open(self.server.log, "a") as out:
            out.write(f"GET {self.path} {code}\n")


class Server6(Server):
    address_family = socket.AF_INET6


def serve(server_class, address, port, folder, log, context):
    server = server_class((address, port), LoggingHandler)
    server.folder = folder
    server.log = log
    server.stopping = threading.Event()
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()


def main():
    folder, port, log = os.path.abspath(sys.argv[1]), int(sys.argv[2]), os.path.abspath(sys.argv[3])
    make_certificates(folder)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
    serve(Server, "127.0.0.1", port, folder, log, context)
    try:
        serve(Server6, "::1", port, folder, log, context)
    except OSError:
        pass  # no IPv6 loopback here: "localhost" then resolves to 127.0.0.1 alone
    print("ready", flush=True)
    threading.Event().wait(LIFETIME_S)


if __name__ == "__main__":
    main()
