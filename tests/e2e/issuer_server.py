#!/usr/bin/env python3
"""Serves a folder over HTTP on 127.0.0.1 for the issuer chain walk tests.

  issuer_server.py DIR

Listens on a port the system picks and prints "ACCEPT 127.0.0.1:PORT" (the
line that tests/sources/tls_test_server.h waits for), then "PEER PORT" (the
client's port) and "REQUEST PATH" for every request it answers, until it is
killed. The files are read when
asked for, so they may be made after the server has started. A missing file
answers 404.
"""

import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def log_request(self, code="-", size="-"):
        print(f"PEER {self.client_address[1]}\nREQUEST {self.path}", flush=True)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def main():
    handler = functools.partial(Handler, directory=sys.argv[1])
    server = Server(("127.0.0.1", 0), handler)
    print(f"ACCEPT 127.0.0.1:{server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
