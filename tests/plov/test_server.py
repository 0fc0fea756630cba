#!/usr/bin/env python3
"""HTTP server, HTTPS server or forward proxy for the plov tests.

Listens on 127.0.0.1 with a port the system picks, prints the port on
standard output and serves until it is killed.

  test_server.py                 plain HTTP
  test_server.py --tls CERT KEY  HTTPS with that certificate and key
  test_server.py --proxy         a forward proxy that answers every request
                                 itself, naming the request line it got
  test_server.py --silent        accepts connections and never says a word
  test_server.py --full          never accepts, and its queue of pending
                                 connections is full: connecting hangs
  test_server.py --h2 CERT KEY   HTTPS that offers only HTTP/2 (python3-h2);
                                 serves /echo, /gzip and /encoded alone, and
                                 names the client's port in an x-peer-port
                                 header

Routes of the HTTP and HTTPS servers:
  /echo[/...]       the request line, the header lines and the body
  /redirect/N       302 to /redirect/N-1; /redirect/0 answers "done"
  /to?code=C&url=U  status C with Location U, one Location line per url
                    given (an empty one included)
  /status?code=C    status C with a short body
  /gzip[?cut|?bad]  a gzip-encoded text; cut in half, or not gzip at all
  /encoded?as=E&form=F
                    the text of /gzip in the form F (gzip, zlib, raw for a
                    raw deflate stream, plain for the text itself) under the
                    Content-Encoding E
  /bytes?n=N[&gzip[&members]]
                    N bytes of "x", gzip-encoded when asked: one member, or
                    one member per MiB
  /peer             the client's port, to tell connections apart
  /slow?s=S         answers after S seconds
  /slow-body?s=S    sends the headers and one byte, the rest after S seconds
  /big-header?n=N   200 with an X-Big header whose value is N bytes of "x"
"""

import argparse
import gzip
import http.server
import socket
import ssl
import sys
import threading
import time
import urllib.parse
import zlib

GZIP_TEXT = b"issuer certificate " * 64
MIB = 1 << 20


def encoded_text(form):
    """GZIP_TEXT in one of the forms of /encoded."""
    if form == "plain":
        return GZIP_TEXT
    bits = {"gzip": 31, "zlib": 15, "raw": -15}[form]
    packer = zlib.compressobj(6, zlib.DEFLATED, bits)
    return packer.compress(GZIP_TEXT) + packer.flush()


def gzip_of_x(size, members):
    """Gzip of `size` bytes of "x": one member, or one member per MiB."""
    if not members:
        packer = zlib.compressobj(1, zlib.DEFLATED, 31)  # gzip wrapper
        data = [packer.compress(b"x" * MIB) for _ in range(size // MIB)]
        data.append(packer.compress(b"x" * (size % MIB)))
        return b"".join(data) + packer.flush()
    whole, rest = divmod(size, MIB)
    return gzip.compress(b"x" * MIB, 1) * whole + gzip.compress(b"x" * rest, 1)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in separate writes; with Nagle's algorithm the
    # body would wait for the client's delayed acknowledgement.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def send_body(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def read_body(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(length) if length else b""

    def do_GET(self):
        body = self.read_body()
        if self.server.proxy:
            self.send_body(200, f"proxied {self.command} {self.path}".encode())
            return
        parts = urllib.parse.urlsplit(self.path)
        # Latin-1 keeps every byte of a value as it was escaped, as the
        # headers that carry it back out are written in Latin-1.
        query = urllib.parse.parse_qs(parts.query, keep_blank_values=True,
                                      encoding="latin-1")
        path = parts.path
        if path == "/echo" or path.startswith("/echo/"):
            lines = [f"{self.command} {self.path}"]
            lines += [f"{name}: {value}" for name, value in self.headers.items()]
            text = "\n".join(lines).encode("latin-1") + b"\n\n" + body
            self.send_body(200, text)
        elif path.startswith("/redirect/"):
            left = int(path[len("/redirect/"):])
            if left > 0:
                self.send_body(302, b"moved", [("Location", f"/redirect/{left - 1}")])
            else:
                self.send_body(200, b"done")
        elif path == "/to":
            code = int(query.get("code", ["302"])[0])
            self.send_body(code, b"moved",
                           [("Location", url) for url in query["url"]])
        elif path == "/status":
            self.send_body(int(query["code"][0]), b"status body")
        elif path == "/gzip":
            data = gzip.compress(GZIP_TEXT)
            if "cut" in query:
                data = data[: len(data) // 2]
            elif "bad" in query:
                data = b"not gzip at all"
            self.send_body(200, data, [("Content-Encoding", "gzip")])
        elif path == "/encoded":
            self.send_body(200, encoded_text(query["form"][0]),
                           [("Content-Encoding", query["as"][0])])
        elif path == "/bytes":
            size = int(query["n"][0])
            if "gzip" in query:
                self.send_body(200, gzip_of_x(size, "members" in query),
                               [("Content-Encoding", "gzip")])
            else:
                self.send_body(200, b"x" * size)
        elif path == "/peer":
            self.send_body(200, str(self.client_address[1]).encode())
        elif path == "/slow":
            time.sleep(float(query["s"][0]))
            self.send_body(200, b"late")
        elif path == "/slow-body":
            self.send_response(200)
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"a")
            self.wfile.flush()
            time.sleep(float(query["s"][0]))
            self.wfile.write(b"b")
        elif path == "/big-header":
            self.send_body(200, b"big", [("X-Big", "x" * int(query["n"][0]))])
        else:
            self.send_body(404, b"not found")

    do_POST = do_PUT = do_DELETE = do_PATCH = do_GET


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def serve_h2_connection(tls, peer_port):
    import h2.config
    import h2.connection
    import h2.events

    connection = h2.connection.H2Connection(
        h2.config.H2Configuration(client_side=False, header_encoding="utf-8"))
    connection.initiate_connection()
    tls.sendall(connection.data_to_send())
    while True:
        data = tls.recv(65536)
        if not data:
            return
        for event in connection.receive_data(data):
            if not isinstance(event, h2.events.RequestReceived):
                continue
            fields = dict(event.headers)
            headers = [(":status", "200"), ("x-peer-port", str(peer_port))]
            parts = urllib.parse.urlsplit(fields[":path"])
            query = urllib.parse.parse_qs(parts.query)
            if parts.path == "/gzip":
                body = gzip.compress(GZIP_TEXT)
                headers.append(("content-encoding", "gzip"))
            elif parts.path == "/encoded":
                body = encoded_text(query["form"][0])
                headers.append(("content-encoding", query["as"][0]))
            else:
                lines = [f"{fields[':method']} {fields[':path']}"]
                lines += [f"{name}: {value}" for name, value in event.headers
                          if not name.startswith(":")]
                body = ("\n".join(lines) + "\n\n").encode()
            headers.append(("content-length", str(len(body))))
            connection.send_headers(event.stream_id, headers)
            connection.send_data(event.stream_id, body, end_stream=True)
        tls.sendall(connection.data_to_send())


def serve_h2(cert, key):
    # Fails here, before the port is printed, when python3-h2 is missing.
    import h2.connection  # noqa: F401

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    context.set_alpn_protocols(["h2"])
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen()
    print(listener.getsockname()[1], flush=True)
    while True:
        client, address = listener.accept()

        def run(client=client, port=address[1]):
            with context.wrap_socket(client, server_side=True) as tls:
                serve_h2_connection(tls, port)

        threading.Thread(target=run, daemon=True).start()


def serve_silent():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen()
    print(listener.getsockname()[1], flush=True)
    held = []
    while True:
        held.append(listener.accept()[0])


def serve_full():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    # With a backlog of 0 one pending connection fills the queue; the kernel
    # then drops every further SYN, so the next connect never completes.
    listener.listen(0)
    filler = socket.create_connection(listener.getsockname())
    print(listener.getsockname()[1], flush=True)
    while filler:
        time.sleep(3600)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--proxy", action="store_true")
    parser.add_argument("--h2", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--full", action="store_true")
    args = parser.parse_args()
    if args.full:
        return serve_full()
    if args.silent:
        return serve_silent()
    if args.h2:
        return serve_h2(*args.h2)
    server = Server(("127.0.0.1", 0), Handler)
    server.proxy = args.proxy
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*args.tls)
        context.set_alpn_protocols(["http/1.1"])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
