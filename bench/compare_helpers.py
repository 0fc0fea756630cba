"""Inputs and the issuer server for bench/compare.

  compare_helpers.py leaves DIR COUNT [URL]
      Writes DIR/root.pem, DIR/root.der (a P-256 root) and COUNT leaves it
      issued, each as DIR/leafN.pem and all together as DIR/leaves.pem. With
      URL every leaf names it as its CA-issuers address.
  compare_helpers.py serve FILE PORT_FILE
      Serves FILE for every GET on 127.0.0.1 over HTTP/1.1 (kept-alive
      connections) from a port of the system's choice, written to PORT_FILE.
      FILE is read at the first request, so it may be made after the port
      is known. Stops on SIGTERM or after an hour.
"""

import datetime
import http.server
import os
import signal
import sys
import threading

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import AuthorityInformationAccessOID, NameOID


def name(common_name):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)])


# Every certificate is valid for these dates, whatever the day it is made on.
NOT_BEFORE = datetime.datetime(2020, 1, 1, tzinfo=datetime.timezone.utc)
NOT_AFTER = datetime.datetime(2049, 12, 31, 23, 59, 59,
                              tzinfo=datetime.timezone.utc)


def make_leaves(directory, count, url):
    root_key = ec.generate_private_key(ec.SECP256R1())
    root = (
        x509.CertificateBuilder()
        .subject_name(name("Compare Root"))
        .issuer_name(name("Compare Root"))
        .public_key(root_key.public_key())
        .serial_number(1)
        .not_valid_before(NOT_BEFORE)
        .not_valid_after(NOT_AFTER)
        .add_extension(x509.BasicConstraints(ca=True, path_length=None), True)
        .add_extension(
            x509.KeyUsage(False, False, False, False, False, True, True, False,
                          False), True)
        .sign(root_key, hashes.SHA256()))
    with open(os.path.join(directory, "root.pem"), "wb") as out:
        out.write(root.public_bytes(serialization.Encoding.PEM))
    with open(os.path.join(directory, "root.der"), "wb") as out:
        out.write(root.public_bytes(serialization.Encoding.DER))

    leaf_key = ec.generate_private_key(ec.SECP256R1())
    everything = []
    for i in range(count):
        host = f"leaf{i}.compare.example"
        builder = (
            x509.CertificateBuilder()
            .subject_name(name(host))
            .issuer_name(name("Compare Root"))
            .public_key(leaf_key.public_key())
            .serial_number(1000 + i)
            .not_valid_before(NOT_BEFORE)
            .not_valid_after(NOT_AFTER)
            .add_extension(x509.SubjectAlternativeName([x509.DNSName(host)]),
                           False))
        if url:
            builder = builder.add_extension(
                x509.AuthorityInformationAccess([
                    x509.AccessDescription(
                        AuthorityInformationAccessOID.CA_ISSUERS,
                        x509.UniformResourceIdentifier(url))
                ]), False)
        pem = builder.sign(root_key, hashes.SHA256()).public_bytes(
            serialization.Encoding.PEM)
        with open(os.path.join(directory, f"leaf{i}.pem"), "wb") as out:
            out.write(pem)
        everything.append(pem)
    with open(os.path.join(directory, "leaves.pem"), "wb") as out:
        out.write(b"".join(everything))


def serve(path, port_file):
    body = None

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # Headers and body go out in two writes; without this the second
        # waits for the client's delayed acknowledgement.
        disable_nagle_algorithm = True

        def do_GET(self):
            nonlocal body
            if body is None:
                with open(path, "rb") as source:
                    body = source.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/pkix-cert")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    deadline = threading.Timer(3600, os._exit, args=(0,))
    deadline.daemon = True
    deadline.start()
    with open(port_file + ".tmp", "w") as out:
        out.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    if sys.argv[1] == "leaves":
        make_leaves(sys.argv[2], int(sys.argv[3]),
                    sys.argv[4] if len(sys.argv) > 4 else None)
    elif sys.argv[1] == "serve":
        serve(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
