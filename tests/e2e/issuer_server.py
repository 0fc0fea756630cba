#!/usr/bin/env python3
"""Serves a folder over HTTP on 127.0.0.1 for the issuer chain walk tests.

  issuer_server.py DIR [CERT KEY]

With CERT and KEY it serves HTTPS with that certificate and key.
Listens on a port the system picks and prints "ACCEPT 127.0.0.1:PORT" (the
line that tests/sources/tls_test_server.h waits for), then "PEER PORT" (the
client's port) and "REQUEST PATH" for every request it answers, until it is
killed. The files are read when
asked for, so they may be made after the server has started. A missing file
answers 404.

Paths under /hostile/ misbehave instead of serving a file:

  /hostile/redirect/N     302 to /hostile/redirect/N+1, without end
  /hostile/endless        200 with a body of zeros that never ends
  /hostile/gzip-bomb      200, gzip-encoded, a body that inflates to 10 GB
                          of zeros (made as it is sent: about 10 MB sent
                          in all)
  /hostile/slow/NAME      the file NAME, after 5 seconds of silence

and /gzip/NAME serves the file NAME gzip-encoded, compressed as it is sent.
"""

import functools
import http.server
import ssl
import sys
import time
import zlib

CHUNK = b"\0" * (1 << 20)


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def log_request(self, code="-", size="-"):
        print(f"PEER {self.client_address[1]}\n"
              f"REQUEST {getattr(self, 'asked_for', self.path)}", flush=True)

    def do_GET(self):
        self.asked_for = self.path
        if self.path.startswith("/gzip/"):
            return self.send_gzip(self.path[len("/gzip"):])
        if not self.path.startswith("/hostile/"):
            return super().do_GET()
        _, _, kind, *rest = self.path.split("/")
        if kind == "redirect":
            self.log_request()
            self.send_response_only(302)
            self.send_header("Location", f"/hostile/redirect/{int(rest[0]) + 1}")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif kind == "slow":
            time.sleep(5)
            self.path = "/" + "/".join(rest)
            super().do_GET()
        elif kind in ("endless", "gzip-bomb"):
            self.log_request()
            self.stream(kind == "gzip-bomb")
        else:
            self.send_error(404)

    def send_gzip(self, path):
        try:
            source = open(self.translate_path(path), "rb")
        except OSError:
            return self.send_error(404)
        self.log_request()
        self.close_connection = True
        self.send_response_only(200)
        self.send_header("Connection", "close")
        self.send_header("Content-Encoding", "gzip")
        self.end_headers()
        packer = zlib.compressobj(6, zlib.DEFLATED, 31)  # gzip wrapper
        try:
            with source:
                while chunk := source.read(len(CHUNK)):
                    self.wfile.write(packer.compress(chunk))
            self.wfile.write(packer.flush())
        except OSError:
            pass

    def stream(self, gzip):
        """Sends zeros until the client goes away; the connection closes
        at the end, as the body has no length."""
        self.close_connection = True
        self.send_response_only(200)
        self.send_header("Connection", "close")
        if gzip:
            self.send_header("Content-Encoding", "gzip")
        self.end_headers()
        packer = zlib.compressobj(9, zlib.DEFLATED, 31)  # gzip wrapper
        try:
            for _ in range(10 * 1024 if gzip else 1 << 30):
                self.wfile.write(packer.compress(CHUNK) if gzip else CHUNK)
            if gzip:
                self.wfile.write(packer.flush())
        except OSError:
            pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def main():
    handler = functools.partial(Handler, directory=sys.argv[1])
    server = Server(("127.0.0.1", 0), handler)
    if len(sys.argv) == 4:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(f"ACCEPT 127.0.0.1:{server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
