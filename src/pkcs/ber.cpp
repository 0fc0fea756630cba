#include "pkcs/ber.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "asn1/der.h"

namespace varquil::pkcs {
namespace {

constexpr std::string_view kAfterEnd = "offset is after end of ber data";
constexpr std::string_view kEndReached =
    "cannot move offset forward, end of ber data reached";
constexpr std::string_view kTooLong = "BER tag length too long";
constexpr std::string_view kNegative = "BER tag length is negative";
constexpr std::string_view kLeadingZero = "BER tag length has leading zero";
constexpr std::string_view kMoreThanAvailable =
    "BER tag length is more than available data";
constexpr std::string_view kIndefinitePrimitive =
    "Indefinite form tag must have constructed encoding";
constexpr std::string_view kInvalid = "Invalid BER format";

std::unexpected<Error> Fail(std::string_view what) {
  return MakeError("ber2der: " + std::string(what));
}

constexpr uint8_t kConstructedBit = 0x20;
constexpr uint8_t kHighTagNumber = 0x1f;
constexpr uint8_t kEndOfContents = 0x00;

// The identifier and length octets of one value.
struct Header {
  size_t tag_size = 0;     // identifier octets
  size_t header_size = 0;  // identifier and length octets
  bool constructed = false;
  bool indefinite = false;
  size_t length = 0;  // content octets, when definite
};

// Reads the header at `pos`; the value must lie within [pos, end).
Result<Header> ReadHeader(ByteView ber, size_t pos, size_t end) {
  if (pos >= end) return Fail(kAfterEnd);
  Header header;
  const size_t start = pos;
  const uint8_t identifier = ber[pos++];
  header.constructed = (identifier & kConstructedBit) != 0;
  if ((identifier & kHighTagNumber) == kHighTagNumber) {
    // Tag number in base-128 digits; the last one has the top bit clear.
    uint8_t digit = 0;
    do {
      if (pos >= end) return Fail(kEndReached);
      digit = ber[pos++];
    } while (digit & 0x80);
  }
  header.tag_size = pos - start;

  if (pos >= end) return Fail(kEndReached);
  const uint8_t initial = ber[pos++];
  if (initial == 0x80) {
    if (!header.constructed) return Fail(kIndefinitePrimitive);
    header.indefinite = true;
  } else if (initial & 0x80) {
    const size_t count = initial & 0x7f;
    if (count > kMaxBerLengthBytes) return Fail(kTooLong);
    if (end - pos < count) return Fail(kEndReached);
    if (ber[pos] == 0) return Fail(kLeadingZero);
    // Lengths are kept below 2^31 so they fit every consumer's int.
    if (count == kMaxBerLengthBytes && (ber[pos] & 0x80)) {
      return Fail(kNegative);
    }
    for (size_t i = 0; i < count; ++i) {
      header.length = (header.length << 8) | ber[pos++];
    }
  } else {
    header.length = initial;
  }
  header.header_size = pos - start;
  if (!header.indefinite && header.length > end - pos) {
    return Fail(kMoreThanAvailable);
  }
  return header;
}

// Two passes over the input: Measure checks it and works out the DER
// content length of every constructed value; Write then emits the DER. The
// lengths are kept in the order the values start (pre-order), which is the
// order Write meets them again.
class Converter {
 public:
  // Without `record_lengths`, Measure only checks: Write cannot follow.
  explicit Converter(ByteView ber, bool record_lengths = true)
      : ber_(ber), record_lengths_(record_lengths) {}

  // Checks the value at *pos, which must lie within [*pos, end), and moves
  // *pos past it. Returns the size of its DER encoding.
  Result<size_t> Measure(size_t* pos, size_t end, int depth) {
    if (*pos < end && ber_[*pos] == kEndOfContents) return Fail(kInvalid);
    Result<Header> header = ReadHeader(ber_, *pos, end);
    if (!header) return std::unexpected(header.error());
    *pos += header->header_size;
    if (header->indefinite || header->header_size - header->tag_size !=
                                  asn1::DerLengthSize(header->length)) {
      already_der_ = false;
    }
    if (!header->constructed) {
      *pos += header->length;
      return header->tag_size + asn1::DerLengthSize(header->length) +
             header->length;
    }
    if (depth >= kMaxBerDepth) return Fail(kInvalid);

    const size_t slot = content_lengths_.size();
    if (record_lengths_) content_lengths_.push_back(0);
    size_t content = 0;
    if (header->indefinite) {
      while (true) {
        if (*pos < end && ber_[*pos] == kEndOfContents) {
          Result<Header> eoc = ReadHeader(ber_, *pos, end);
          if (!eoc) return std::unexpected(eoc.error());
          if (eoc->length != 0) return Fail(kInvalid);
          *pos += eoc->header_size;
          break;
        }
        Result<size_t> child = Measure(pos, end, depth + 1);
        if (!child) return child;
        content += *child;
      }
    } else {
      const size_t content_end = *pos + header->length;
      while (*pos < content_end) {
        Result<size_t> child = Measure(pos, content_end, depth + 1);
        if (!child) return child;
        content += *child;
      }
    }
    if (record_lengths_) content_lengths_[slot] = content;
    return header->tag_size + asn1::DerLengthSize(content) + content;
  }

  // Emits the DER encoding of the value at *pos, which Measure has checked,
  // and moves *pos past it.
  void Write(size_t* pos, Bytes* out) {
    const Header header = *ReadHeader(ber_, *pos, ber_.size());
    const uint8_t* tag = ber_.data() + *pos;
    out->insert(out->end(), tag, tag + header.tag_size);
    *pos += header.header_size;
    if (!header.constructed) {
      asn1::AppendDerLength(header.length, out);
      const uint8_t* content = ber_.data() + *pos;
      out->insert(out->end(), content, content + header.length);
      *pos += header.length;
      return;
    }
    asn1::AppendDerLength(content_lengths_[next_slot_++], out);
    if (header.indefinite) {
      while (ber_[*pos] != kEndOfContents) Write(pos, out);
      *pos += 2;
    } else {
      const size_t content_end = *pos + header.length;
      while (*pos < content_end) Write(pos, out);
    }
  }

  // After Measure: whether every length it met was in DER form, so that
  // the DER encoding is the input itself.
  bool already_der() const { return already_der_; }

 private:
  ByteView ber_;
  bool record_lengths_;
  std::vector<size_t> content_lengths_;
  size_t next_slot_ = 0;
  bool already_der_ = true;
};

// The value at the start of `ber`, `depth` levels below the value that
// BerReader was asked for.
Result<BerValue> ReadValue(ByteView ber, int depth) {
  Result<Header> header = ReadHeader(ber, 0, ber.size());
  if (!header) return std::unexpected(header.error());
  BerValue value;
  value.identifier = ber.first(header->tag_size);
  value.constructed = header->constructed;
  if (!header->indefinite) {
    value.contents = ber.subspan(header->header_size, header->length);
    value.encoding = ber.first(header->header_size + header->length);
    return value;
  }
  // The contents run to the end-of-contents octets, found by stepping over
  // the values inside.
  if (depth >= kMaxBerDepth) return Fail(kInvalid);
  size_t end = header->header_size;
  while (end < ber.size() && ber[end] != kEndOfContents) {
    Result<BerValue> child = ReadValue(ber.subspan(end), depth + 1);
    if (!child) return child;
    end += child->encoding.size();
  }
  if (ber.size() - end < 2) return Fail(kAfterEnd);
  value.contents = ber.subspan(header->header_size, end - header->header_size);
  value.encoding = ber.first(end + 2);
  return value;
}

}  // namespace

Result<ByteView> BerToDerView(ByteView ber, Bytes* storage) {
  Converter converter(ber);
  size_t pos = 0;
  Result<size_t> size = converter.Measure(&pos, ber.size(), 0);
  if (!size) return std::unexpected(size.error());
  if (converter.already_der()) return ber.first(*size);
  storage->clear();
  storage->reserve(*size);
  pos = 0;
  converter.Write(&pos, storage);
  return ByteView(*storage);
}

Result<bool> CheckBer(ByteView ber) {
  Converter converter(ber, /*record_lengths=*/false);
  size_t pos = 0;
  Result<size_t> size = converter.Measure(&pos, ber.size(), 0);
  if (!size) return std::unexpected(size.error());
  return converter.already_der();
}

Result<BerValue> BerReader::Next() {
  Result<BerValue> value = ReadValue(rest_, 0);
  if (value) rest_ = rest_.subspan(value->encoding.size());
  return value;
}

Result<Bytes> BerToDer(ByteView ber) {
  Bytes storage;
  Result<ByteView> der = BerToDerView(ber, &storage);
  if (!der) return std::unexpected(der.error());
  if (storage.empty()) return Bytes(der->begin(), der->end());
  return storage;
}

}  // namespace varquil::pkcs
