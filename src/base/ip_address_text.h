#ifndef VARQUIL_BASE_IP_ADDRESS_TEXT_H_
#define VARQUIL_BASE_IP_ADDRESS_TEXT_H_

#include <string>

#include "base/bytes.h"

namespace varquil {

// An IP address as every message and report line writes it: dotted
// decimal for 4-byte addresses and IPv4-mapped IPv6 addresses, RFC 5952
// text for other 16-byte ones; "?" and the hex of the bytes for any other
// length.
std::string IpAddressText(ByteView address);

}  // namespace varquil

#endif  // VARQUIL_BASE_IP_ADDRESS_TEXT_H_
