/*
 * Compares the text IpAddressText gives for raw address bytes with exact expected strings, one
 * table row per rule.
 */
#include "base/ip_address_text.h"

#include <gtest/gtest.h>

#include <string>

namespace varquil {
namespace {

TEST(IpAddressTextTest, Forms) {
  struct Case {
    Bytes address;
    std::string text;
  };
  // The number of bytes picks the form: 4 give dotted decimal, 16 give colon-separated hex groups,
  // unless they are an IPv4-mapped address, which reads as plain IPv4. Another length gives "?"
  // and the bytes in hex, so an empty address is "?" alone. Groups lose their leading zeros: 0x0e,
  // 0xf0 becomes "ef0" and 0x00, 0x0a becomes "a".
  const Case cases[] = {
      {{192, 0, 2, 7}, "192.0.2.7"},
      {{0, 0, 0, 0}, "0.0.0.0"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 198, 51, 100, 1},
       "198.51.100.1"},
      // ::ffff:0:c633:6401 is not IPv4-mapped.
      {{0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 198, 51, 100, 1},
       "::ffff:0:c633:6401"},
      {Bytes(16, 0), "::"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
      {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
       "2001:db8::1"},
      {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "fe80::"},
      // Longest run wins; the first one on a tie.
      {{0x20, 0x01, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, "2001:0:0:1::1"},
      {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1},
       "2001:db8::1:0:0:1"},
      // A single zero group is not shortened.
      {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1},
       "2001:db8:0:1:1:1:1:1"},
      {{0xab, 0xcd, 0x0e, 0xf0, 0x00, 0x0a, 0xff, 0xff, 0x12, 0x34, 0x56, 0x78,
        0x9a, 0xbc, 0xde, 0xf0},
       "abcd:ef0:a:ffff:1234:5678:9abc:def0"},
      {{1, 2, 3, 4, 5}, "?0102030405"},
      {{}, "?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IpAddressText(c.address), c.text);
  }
}

}  // namespace
}  // namespace varquil
