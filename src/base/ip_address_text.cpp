/*
 * Chooses the text form by length: an IPv4-mapped address is first cut to its last four bytes and
 * so takes the dotted path, and lengths other than 4 and 16 end as hex.
 */
#include "base/ip_address_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/ascii.h"

namespace varquil {

std::string IpAddressText(ByteView address) {
  static constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0,    0,
                                                0, 0, 0, 0, 0xff, 0xff};
  if (address.size() == 16 &&
      std::ranges::equal(address.first(12), kMappedPrefix)) {
    address = address.last(4);
  }
  if (address.size() == 4) {
    return fmt::format("{}.{}.{}.{}", address[0], address[1], address[2],
                       address[3]);
  }
  if (address.size() != 16) {
    std::string text = "?";
    AppendLowerHex(address, text);
    return text;
  }

  std::array<uint16_t, 8> groups;
  for (size_t i = 0; i < groups.size(); ++i) {
    groups[i] = static_cast<uint16_t>(address[2 * i] << 8 | address[2 * i + 1]);
  }
  // RFC 5952 4.2: the longest run of two or more zero groups, the first one
  // on a tie, becomes "::".
  size_t best_start = groups.size();
  // Starting at 1 keeps a lone zero group from being shortened; best_start then stays 8, which no
  // index matches.
  size_t best_length = 1;
  for (size_t i = 0; i < groups.size();) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < groups.size() && groups[end] == 0) ++end;
    // Strictly longer, so the first of equal runs wins: 1:0:0:2:0:0:3:4 becomes 1::2:0:0:3:4.
    if (end - i > best_length) {
      best_start = i;
      best_length = end - i;
    }
    i = end;
  }

  std::string text;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (i == best_start) {
      text += "::";
      // The loop's own ++i steps past the last group of the run.
      i += best_length - 1;
      continue;
    }
    // "::" already separates its neighbours, so no third colon follows it.
    if (!text.empty() && text.back() != ':') text += ':';
    text += fmt::format("{:x}", groups[i]);
  }
  return text;
}

}  // namespace varquil
