#include "encoding/base64.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace varquil::encoding {
namespace {

// Table entries: 0 to 63 are alphabet values; the rest classify the byte.
constexpr uint8_t kPad = 64;
constexpr uint8_t kSkip = 65;
constexpr uint8_t kInvalid = 66;

using Table = std::array<uint8_t, 256>;

constexpr Table MakeTable(bool skip_blanks) {
  Table table{};
  for (auto& entry : table) entry = kInvalid;
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  }
  table['='] = kPad;
  table['\r'] = kSkip;
  table['\n'] = kSkip;
  if (skip_blanks) {
    table[' '] = kSkip;
    table['\t'] = kSkip;
  }
  return table;
}

constexpr Table kStrictTable = MakeTable(false);
constexpr Table kBlankTable = MakeTable(true);

std::unexpected<Error> IllegalAt(size_t offset) {
  return MakeError("illegal base64 data at input byte " +
                   std::to_string(offset));
}

// Checks `in` against the rules and returns the decoded length.
Result<size_t> Check(ByteView in, const Table& table) {
  const size_t n = in.size();
  size_t groups = 0;  // whole groups of four
  size_t i = 0;
  auto skip = [&] {
    while (i < n && table[in[i]] == kSkip) ++i;
  };
  while (true) {
    // Most input is runs of whole groups without breaks.
    while (i + 4 <= n && (table[in[i]] | table[in[i + 1]] | table[in[i + 2]] |
                          table[in[i + 3]]) < 64) {
      ++groups;
      i += 4;
    }

    // One group read character by character.
    int count = 0;  // alphabet characters read in this group
    while (count < 4) {
      skip();
      if (i == n) {
        if (count == 0) return groups * 3;
        return IllegalAt(n - count);
      }
      const uint8_t value = table[in[i]];
      if (value < 64) {
        ++count;
        ++i;
        continue;
      }
      if (value != kPad) return IllegalAt(i);
      // Padding: "=" may stand only third or fourth in a group.
      if (count < 2) return IllegalAt(i);
      if (count == 2) {
        const size_t first_pad = i;
        ++i;
        skip();
        if (i == n) return IllegalAt(n);
        if (in[i] != '=') return IllegalAt(first_pad);
      }
      ++i;
      skip();
      if (i < n) return IllegalAt(i);
      return groups * 3 + static_cast<size_t>(count - 1);
    }
    ++groups;
  }
}

// Decodes input that Check accepted into `out`, which has room for exactly
// the decoded length. Everything outside the alphabet is passed over: Check
// has made sure it is only skippable bytes and the final padding.
void DecodeChecked(ByteView in, const Table& table, uint8_t* out) {
  const size_t n = in.size();
  uint32_t bits = 0;
  int count = 0;
  size_t i = 0;
  while (i < n) {
    if (count == 0) {
      while (i + 4 <= n) {
        const uint8_t a = table[in[i]], b = table[in[i + 1]],
                      c = table[in[i + 2]], d = table[in[i + 3]];
        if ((a | b | c | d) >= 64) break;
        const uint32_t v =
            (uint32_t{a} << 18) | (uint32_t{b} << 12) | (uint32_t{c} << 6) | d;
        *out++ = static_cast<uint8_t>(v >> 16);
        *out++ = static_cast<uint8_t>(v >> 8);
        *out++ = static_cast<uint8_t>(v);
        i += 4;
      }
      if (i == n) break;
    }
    const uint8_t value = table[in[i++]];
    if (value >= 64) continue;
    bits = (bits << 6) | value;
    if (++count == 4) {
      *out++ = static_cast<uint8_t>(bits >> 16);
      *out++ = static_cast<uint8_t>(bits >> 8);
      *out++ = static_cast<uint8_t>(bits);
      bits = 0;
      count = 0;
    }
  }
  if (count == 2) {
    *out = static_cast<uint8_t>(bits >> 4);
  } else if (count == 3) {
    *out++ = static_cast<uint8_t>(bits >> 10);
    *out = static_cast<uint8_t>(bits >> 2);
  }
}

// Checking first means a failure allocates nothing and a success allocates
// exactly the decoded length, which matters for inputs of many megabytes.
Result<Bytes> Decode(ByteView in, const Table& table) {
  Result<size_t> length = Check(in, table);
  if (!length) return std::unexpected(length.error());
  Bytes out(*length);
  DecodeChecked(in, table, out.data());
  return out;
}

}  // namespace

Result<Bytes> DecodeBase64(ByteView text) { return Decode(text, kStrictTable); }

Result<Bytes> DecodeBase64IgnoringBlanks(ByteView text) {
  return Decode(text, kBlankTable);
}

Result<size_t> CheckBase64IgnoringBlanks(ByteView text) {
  return Check(text, kBlankTable);
}

void AppendBase64Lines(ByteView data, std::string& out) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  constexpr size_t kLineGroups = 16;  // 64 characters
  for (size_t i = 0, groups = 0; i < data.size(); i += 3) {
    uint32_t bits = uint32_t{data[i]} << 16;
    if (i + 1 < data.size()) bits |= uint32_t{data[i + 1]} << 8;
    if (i + 2 < data.size()) bits |= data[i + 2];
    out += kAlphabet[(bits >> 18) & 63];
    out += kAlphabet[(bits >> 12) & 63];
    out += i + 1 < data.size() ? kAlphabet[(bits >> 6) & 63] : '=';
    out += i + 2 < data.size() ? kAlphabet[bits & 63] : '=';
    if (++groups == kLineGroups || i + 3 >= data.size()) {
      out += '\n';
      groups = 0;
    }
  }
}

}  // namespace varquil::encoding
