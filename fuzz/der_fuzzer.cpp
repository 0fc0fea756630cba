// Reads arbitrary bytes as DER: every element, nested ones too, and every
// primitive element through each typed decoder. OBJECT IDENTIFIERs must
// survive the trip to dotted text and back, and every failure carries the
// "asn1: " prefix.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "asn1/der.h"
#include "asn1/oid.h"
#include "asn1/strings.h"
#include "asn1/time.h"
#include "base/utf8.h"

namespace {

using namespace varquil;

// The result, after checking that a failure speaks for the asn1 layer.
template <typename T>
Result<T> Checked(Result<T> result) {
  if (!result && !result.error().message.starts_with("asn1: ")) std::abort();
  return result;
}

// Universal elements go through the decoder of their type; implicitly
// tagged ones, whose type the reader cannot know, through all of them.
void Decode(const asn1::Tlv& tlv) {
  const ByteView value = tlv.value;
  const bool any = (tlv.tag & asn1::kClassMask) != asn1::kUniversal;
  const auto is = [&](asn1::Tag tag) { return any || tlv.tag == tag; };
  if (is(asn1::kOid) && Checked(asn1::CheckOid(value))) {
    auto text = asn1::OidToString(value);
    if (!text) std::abort();
    auto back = asn1::OidFromString(*text);
    if (!back ||
        !std::equal(back->begin(), back->end(), value.begin(), value.end())) {
      std::abort();
    }
  }
  if (is(asn1::kInteger) && Checked(asn1::CheckInteger(value))) {
    const std::string decimal = asn1::IntegerToDecimal(value);
    if (decimal.empty()) std::abort();
    (void)Checked(asn1::IntegerToInt64(value));
  }
  if (is(asn1::kBoolean)) (void)Checked(asn1::ParseBoolean(value));
  if (is(asn1::kBitString)) {
    if (auto bits = Checked(asn1::ParseBitString(value))) {
      for (size_t i = 0; i < 16; ++i) (void)bits->AssertsBit(i);
    }
  }
  if (is(asn1::kUtcTime)) (void)Checked(asn1::ParseUtcTime(value));
  if (is(asn1::kGeneralizedTime)) {
    (void)Checked(asn1::ParseGeneralizedTime(value));
  }
  (void)asn1::TagToString(tlv.tag);
  if (!asn1::IsStringTag(tlv.tag)) return;
  // The text to show never fails; a wide type's comes out as UTF-8.
  const std::string shown = asn1::StringText(tlv.tag, value);
  if ((tlv.tag == asn1::kBmpString || tlv.tag == asn1::kUniversalString) &&
      !varquil::IsValidUtf8(shown)) {
    std::abort();
  }
  if (auto text = Checked(asn1::DecodeString(tlv.tag, value))) {
    // Converted strings come out as valid UTF-8.
    if ((tlv.tag == asn1::kBmpString || tlv.tag == asn1::kUniversalString ||
         tlv.tag == asn1::kUtf8String) &&
        !varquil::IsValidUtf8(*text)) {
      std::abort();
    }
  }
}

void Walk(asn1::Parser& parser) {
  while (parser.HasMore()) {
    auto tag = Checked(parser.PeekTag());
    if (!tag) return;
    if (asn1::IsConstructed(*tag)) {
      asn1::Parser child;
      if (!Checked(parser.ReadConstructed(*tag, &child))) return;
      Walk(child);  // bounded by asn1::kMaxNestingDepth
    } else {
      auto tlv = Checked(parser.ReadTlv());
      if (!tlv) return;
      Decode(*tlv);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  asn1::Parser parser(varquil::ByteView(data, size));
  Walk(parser);
  return 0;
}
