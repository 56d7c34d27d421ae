#!/usr/bin/env python3
"""A web server that never finishes an answer, for tests of what a stop does meanwhile.

  slow_server.py --mode silent|trickle --port-file FILE

silent:  accepts every connection and never answers.
trickle: answers 200 with a body announced as 4000 bytes and sends one byte every 200 ms.
The port it listens on (127.0.0.1) is written to FILE once it listens.
"""
import argparse
import os
import socket
import threading
import time


def serve(connection, mode):
    try:
        connection.recv(65536)
        if mode == "trickle":
            connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 4000\r\n\r\n")
            for _ in range(4000):
                connection.sendall(b" ")
                time.sleep(0.2)
        else:
            while True:
                time.sleep(60)
    except OSError:
        pass
    finally:
        connection.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["silent", "trickle"], required=True)
    parser.add_argument("--port-file", required=True)
    options = parser.parse_args()

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)

    with open(options.port_file + ".part", "w", encoding="ascii") as f:
        f.write(str(listener.getsockname()[1]))
    os.replace(options.port_file + ".part", options.port_file)

    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection, options.mode), daemon=True).start()


if __name__ == "__main__":
    main()
