#!/usr/bin/env python3
"""A local firmware server for the demo: firmware.xml offering two versions of a sample image for
the TarvexK7 (and one for another product), and the images themselves, over plain HTTP on
127.0.0.1. Prints nothing; writes the port it listens on to --port-file once it is ready.

It ends when the process that started it is gone, however that one ended (even killed outright),
and then, with --remove-root, removes the site folder it served too."""

import argparse
import functools
import hashlib
import http.server
import os
import shutil
import sys
import threading
import time

VERSIONS = [("1.10", 40000), ("1.11", 48321)]


def sample_image(version, size):
    """Deterministic bytes that differ per version, like two builds of one firmware."""
    out = bytearray()
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(f"TarvexK7 firmware {version} block {counter}".encode()).digest()
        counter += 1
    return bytes(out[:size])


def write_site(root):
    os.makedirs(os.path.join(root, "k7"), exist_ok=True)
    entries = []
    for version, size in VERSIONS:
        name = f"Tarvex_K7_KV_{version}.bin"
        with open(os.path.join(root, "k7", name), "wb") as f:
            f.write(sample_image(version, size))
        entries.append(f'  <firmware pid="187" name="TarvexK7 Kestrin Vale" version="{version}" fw="k7/{name}"/>')
    entries.insert(1, '  <firmware pid="171" name="TarvexQ9 Ostrel" version="2.0" fw="q9/Tarvex_Q9_Ostrel_V2.bin"/>')
    with open(os.path.join(root, "firmware.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<firmwares>\n' + "\n".join(entries) + "\n</firmwares>\n")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--remove-root", action="store_true",
                        help="remove the site folder when the server ends (the demo's own temporary site)")
    args = parser.parse_args()

    # A session of its own: the Ctrl+C that a terminal sends to the demo's process group must not
    # end the demo's server first (the demo finishes what it is doing, and the server with it).
    # A process that leads its group already cannot, and needs not.
    try:
        os.setsid()
    except OSError:
        pass

    write_site(args.root)
    handler = functools.partial(QuietHandler, directory=args.root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)

    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write(str(server.server_address[1]))
        os.replace(args.port_file + ".tmp", args.port_file)

    # The parent going (its process ends, whatever ended it) hands this one to another parent.
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.2)
        server.shutdown()

    threading.Thread(target=watch_parent, daemon=True).start()

    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
        if args.remove_root:
            shutil.rmtree(args.root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
