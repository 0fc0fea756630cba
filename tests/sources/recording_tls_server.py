#!/usr/bin/env python3
"""A TLS server on 127.0.0.1 that reports what each client did.

  recording_tls_server.py CERT KEY [ALERT]

Prints "ACCEPT 127.0.0.1:PORT" once listening, then for each connection,
one after another, "SNI name" (or "SNI <none>") after the handshake and
"CLOSE notify" when the client ended with close_notify or "CLOSE abrupt"
when it closed the TCP connection without one. Runs until killed.

With ALERT, the name of a TLS alert such as ACCESS_DENIED, it refuses
every handshake with that fatal alert once it has read the ClientHello.
"""

import socket
import ssl
import sys

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
# No session tickets: the client would leave them unread, and unread data
# turns its close into a reset that hides the close_notify.
context.num_tickets = 0
seen = []
refusal = (getattr(ssl, "ALERT_DESCRIPTION_" + sys.argv[3])
           if len(sys.argv) > 3 else None)


def sni_callback(sock, name, ctx):
    seen.append(name)
    return refusal


context.sni_callback = sni_callback

listener = socket.create_server(("127.0.0.1", 0))
print(f"ACCEPT 127.0.0.1:{listener.getsockname()[1]}", flush=True)
while True:
    connection, _ = listener.accept()
    connection.settimeout(10)
    seen.clear()
    try:
        with context.wrap_socket(connection, server_side=True,
                                 suppress_ragged_eofs=False) as tls:
            print(f"SNI {seen[-1] if seen and seen[-1] else '<none>'}",
                  flush=True)
            try:
                ended = "notify" if tls.recv(1) == b"" else "data"
            except (ssl.SSLError, OSError):
                ended = "abrupt"
            print(f"CLOSE {ended}", flush=True)
    except (ssl.SSLError, OSError) as error:
        print(f"FAILED {error}", flush=True)
