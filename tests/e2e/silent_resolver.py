#!/usr/bin/env python3
"""A name server that swallows every query.

  silent_resolver.py ADDRESS

Binds UDP and TCP port 53 on ADDRESS, prints "ACCEPT" (the line that
tests/sources/tls_test_server.h waits for), then reads every query and
never answers, until it is killed. A resolver pointed at it waits for its
whole timeout on every attempt.
"""

import socket
import sys
import threading


def hold(conn):
    """Reads what a TCP client sends and never answers."""
    with conn:
        while conn.recv(4096):
            pass


def main():
    address = sys.argv[1]
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind((address, 53))
    tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    tcp.bind((address, 53))
    tcp.listen(16)

    def accept():
        while True:
            conn, _ = tcp.accept()
            threading.Thread(target=hold, args=(conn,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    print("ACCEPT", flush=True)
    while True:
        udp.recvfrom(65536)


if __name__ == "__main__":
    main()
