/*
 * Names the owning and the borrowed form of a byte buffer, and recasts text as bytes or back
 * without copying, so a converted view lives no longer than its source.
 */
#ifndef VARQUIL_BASE_BYTES_H_
#define VARQUIL_BASE_BYTES_H_

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace varquil {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline ByteView AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::string_view AsText(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace varquil

#endif  // VARQUIL_BASE_BYTES_H_
