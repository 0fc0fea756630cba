#!/usr/bin/env python3
"""A TCP server on 127.0.0.1 that never completes a TLS handshake.

  stalling_server.py MODE

Listens on a port the system picks and prints "ACCEPT 127.0.0.1:PORT" (the
line that tests/sources/tls_test_server.h waits for), then serves every
connection by MODE until it is killed:

  close-after-hello   reads the client's first record (the ClientHello),
                      answers with the first bytes of a ServerHello record
                      and closes the connection mid-message
  silent              reads what the client sends and never answers
  close               reads the client's first record and closes the
                      connection without a word
  reset               reads the client's first record and resets the
                      connection
  http                reads what the client sends and answers as a web
                      server answers a request it cannot read: 400, then
                      closes
  ssh                 sends an SSH server's banner at once, as sshd does,
                      then reads what the client sends until it goes away
"""

import socket
import struct
import sys
import threading


def read_record(conn):
    """Reads one TLS record header and its body, or what arrives of it."""
    header = conn.recv(5)
    if len(header) == 5:
        left = int.from_bytes(header[3:5], "big")
        while left > 0:
            chunk = conn.recv(left)
            if not chunk:
                break
            left -= len(chunk)


def close_after_hello(conn):
    read_record(conn)
    # A handshake record that announces 100 bytes: a ServerHello whose
    # header promises 96 more, of which only the version arrives.
    conn.sendall(bytes([0x16, 0x03, 0x03, 0x00, 0x64, 0x02, 0x00, 0x00, 0x60,
                        0x03, 0x03]))
    conn.close()


def silent(conn):
    try:
        while conn.recv(65536):
            pass
    except OSError:
        pass
    conn.close()


def close(conn):
    read_record(conn)
    conn.close()


def reset(conn):
    read_record(conn)
    # A zero linger time makes close send RST instead of FIN.
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                    struct.pack("ii", 1, 0))
    conn.close()


def http(conn):
    conn.recv(65536)
    conn.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\n"
                 b"Content-Length: 11\r\nConnection: close\r\n\r\n"
                 b"Bad Request")
    conn.close()


def ssh(conn):
    conn.sendall(b"SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3\r\n")
    silent(conn)


def main():
    serve = {"close-after-hello": close_after_hello, "silent": silent,
             "close": close, "reset": reset, "http": http, "ssh": ssh}[
                 sys.argv[1]]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(f"ACCEPT 127.0.0.1:{listener.getsockname()[1]}", flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
