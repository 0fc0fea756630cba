#!/usr/bin/env python3
"""Gives a DER certificate a serial number of a megabyte or more.

  set_serial.py IN EXPONENT OUT [BASE]

Writes IN with its serialNumber replaced by 10^EXPONENT, so that the
number's decimal text, "1" and EXPONENT zeros, is easy to check, and
re-encodes the lengths around it. With BASE 256 the number is 256^EXPONENT
instead, one byte and EXPONENT zero bytes: quick to make at any size. The
signature no longer matches, which a report shows but does not need.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "sources", "fixtures"))
from der_rewrite import encode_der, parse  # noqa: E402


def main(args):
    with open(args[0], "rb") as f:
        certificate = parse(f.read())[:1]
    if len(args) > 3 and args[3] == "256":
        serial = b"\x01" + bytes(int(args[1]))
    else:
        value = 10 ** int(args[1])
        # sign bit 0
        serial = value.to_bytes(value.bit_length() // 8 + 1, "big")
    # Certificate { tbsCertificate { [0] version, serialNumber, ... }, ... }
    tbs = certificate[0][1][0][1]
    index = 1 if tbs[0][0] == b"\xa0" else 0
    tbs[index] = (b"\x02", serial)
    with open(args[2], "wb") as f:
        f.write(encode_der(certificate))


if __name__ == "__main__":
    main(sys.argv[1:])
