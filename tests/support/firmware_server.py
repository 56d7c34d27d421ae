#!/usr/bin/env python3
"""A local firmware server for the firmware sources tests.

Serves the files below --root on 127.0.0.1, over HTTPS (--cert/--key) and, on a second port, over
plain HTTP (a target for redirects that must not be followed). A file "<path>.route" next to where
"<path>" would be scripts the answer to "<path>" as JSON:

  status         int, default 200
  body           text; or bodyFile: a file name below --root; default: the file at <path>, or ""
  location       value of a Location header
  headers        {name: value} sent as well
  contentLength  int announced instead of the body's size, or "none" for no header (body ends at close)
  truncateAt     send only this many bytes of the body, then close
  delayMs        pause after the headers, before the body
  chunkBytes     send the body in pieces of this many bytes ...
  chunkIntervalMs  ... with this pause between them (a slow but steady link)
  pauseAt        stop after this many bytes of the body ...
  pauseMs        ... for this long, then send the rest (a stalled link)
  hang           true: read the request, never answer (until the server stops)
  sequence       a list of such objects, one per request in turn; the last one repeats

Each request is logged as "METHOD PATH" in <root>/requests.log before it is answered. Prints
"<https port> <http port>" once listening. Stops when its parent process goes, or after --lifetime
seconds, whichever comes first.
"""

import argparse
import json
import os
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit


def close_tls(connection):
    """Sends the TLS close alert and gives up the connection without waiting for the client's.

    A client reading a body to its end (no Content-Length, or one cut short) must see the end come.
    Left to itself, unwrap() would wait for the client's alert, and WinINet under Wine neither
    sends one nor takes ours as the end: both would wait until the socket's time-out. Reading is
    shut first, so the wait ends at once; the alert still goes out."""
    with socket.fromfd(connection.fileno(), socket.AF_INET, socket.SOCK_STREAM) as raw:
        raw.shutdown(socket.SHUT_RD)
    connection.unwrap()


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, root, context, stopping):
        self.root = root
        self.context = context
        self.stopping = stopping
        self.counts = {}
        self.lock = threading.Lock()
        super().__init__(("127.0.0.1", 0), Handler)

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so that one stuck client holds no one else up.
        request.settimeout(30)

        if self.context is not None:
            try:
                request = self.context.wrap_socket(request, server_side=True)
            except (OSError, ssl.SSLError):
                return

        try:
            self.RequestHandlerClass(request, client_address, self)
        finally:
            try:
                if self.context is not None:
                    close_tls(request)
            except (OSError, ssl.SSLError, ValueError):
                pass
            request.close()

    def handle_error(self, request, client_address):
        pass

    def next_count(self, path):
        with self.lock:
            count = self.counts.get(path, 0)
            self.counts[path] = count + 1
            return count

    def log_request_line(self, line):
        with self.lock:
            with open(os.path.join(self.root, "requests.log"), "a", encoding="utf-8") as log:
                log.write(line + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        path = urlsplit(self.path).path
        self.server.log_request_line("GET " + self.path)
        local = os.path.normpath(os.path.join(self.server.root, path.lstrip("/")))

        if not local.startswith(os.path.abspath(self.server.root) + os.sep):
            self.answer({"status": 403})
            return

        route = self.load_route(local + ".route", path)

        if route is None:
            route = {"bodyFile": os.path.relpath(local, self.server.root)} if os.path.isfile(local) else {"status": 404, "body": "not found"}
        elif "body" not in route and "bodyFile" not in route and os.path.isfile(local):
            route["bodyFile"] = os.path.relpath(local, self.server.root)

        self.answer(route)

    def load_route(self, route_file, path):
        if not os.path.isfile(route_file):
            return None

        with open(route_file, encoding="utf-8") as f:
            route = json.load(f)

        sequence = route.get("sequence")

        if sequence:
            count = self.server.next_count(path)
            route = dict(sequence[min(count, len(sequence) - 1)])

        return route

    def answer(self, route):
        if route.get("hang"):
            self.server.stopping.wait()
            self.close_connection = True
            return

        if "bodyFile" in route:
            with open(os.path.join(self.server.root, route["bodyFile"]), "rb") as f:
                body = f.read()
        else:
            body = route.get("body", "").encode("utf-8")

        status = int(route.get("status", 200))
        self.send_response(status, "Scripted")

        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)

        if "location" in route:
            self.send_header("Location", route["location"])

        length = route.get("contentLength", len(body))

        if length != "none":
            self.send_header("Content-Length", str(length))

        self.end_headers()
        self.wfile.flush()

        if route.get("delayMs"):
            time.sleep(route["delayMs"] / 1000.0)

        if "truncateAt" in route:
            body = body[: int(route["truncateAt"])]

        self.send_body(body, route)
        self.close_connection = True

    def send_body(self, body, route):
        chunk = int(route.get("chunkBytes", 0)) or max(len(body), 1)
        interval = route.get("chunkIntervalMs", 0) / 1000.0
        pause_at = int(route.get("pauseAt", -1))
        offset = 0

        while offset < len(body):
            if offset == pause_at:
                time.sleep(route.get("pauseMs", 0) / 1000.0)
            elif offset > 0 and interval:
                time.sleep(interval)

            end = min(offset + chunk, len(body))

            if offset < pause_at < end:
                end = pause_at

            self.wfile.write(body[offset:end])
            self.wfile.flush()
            offset = end


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--lifetime", type=float, default=900)
    parser.add_argument("--port-file", help="where to write the two ports (else standard output)")
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)

    stopping = threading.Event()
    servers = [Server(args.root, context, stopping), Server(args.root, None, stopping)]

    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()

    ports = f"{servers[0].server_address[1]} {servers[1].server_address[1]}\n"
    if args.port_file:
        # A Windows test under Wine cannot read a Linux child's output: it reads a file instead,
        # which appears whole.
        with open(args.port_file + ".part", "w") as f:
            f.write(ports)
        os.replace(args.port_file + ".part", args.port_file)
    else:
        print(ports, end="", flush=True)

    # The server ends with its parent, or with the run's certificates (a Linux child of a Windows
    # program under Wine has no parent to watch), or after its lifetime.
    parent = os.getppid()
    deadline = time.monotonic() + args.lifetime

    while os.getppid() == parent and os.path.exists(args.cert) and time.monotonic() < deadline:
        time.sleep(0.2)

    stopping.set()
    sys.exit(0)


if __name__ == "__main__":
    main()
