// Reads every PEM block of the input the way certificate decoding does and
// checks that the two entry points of the PEM reader agree.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "encoding/base64.h"
#include "encoding/pem.h"

using varquil::ByteView;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ByteView input(data, size);
  ByteView rest = input;
  while (!rest.empty()) {
    std::optional<varquil::encoding::PemMatch> match =
        varquil::encoding::FindPemBlock(rest);
    std::optional<varquil::encoding::PemLocation> location =
        varquil::encoding::LocatePemBlock(rest);
    if (match.has_value() != location.has_value()) std::abort();
    if (!match) break;
    // The rest is a strict suffix of what was searched.
    if (match->rest.size() >= rest.size() ||
        match->rest.data() + match->rest.size() != rest.data() + rest.size() ||
        location->rest.data() != match->rest.data()) {
      std::abort();
    }
    auto body =
        varquil::encoding::DecodeBase64IgnoringBlanks(location->body_text);
    if (!body || *body != match->block.body ||
        location->label != match->block.label) {
      std::abort();
    }
    rest = match->rest;
  }
  return 0;
}
