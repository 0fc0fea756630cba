/*
 * Tests the DER reader from the bottom up: single elements, the Parser that walks through them,
 * the decoders for each kind of content, and finally the tag names that appear in errors. Hex
 * turns readable byte dumps into input, and tables of cases hold the valid and the broken forms
 * side by side. Many rows compare the exact error text, so rewording a message means changing its
 * row too. Parsers and decoded elements point into their input, which is why buffers read from
 * later are named locals. The tests share no mutable state and can run in any order.
 */
#include "asn1/der.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asn1/oid.h"
#include "asn1/strings.h"
#include "asn1/time.h"

namespace varquil::asn1 {
namespace {

using std::chrono::sys_days;
using std::chrono::sys_seconds;
using namespace std::chrono_literals;

// "30 03 02 01 05" -> bytes; blanks are ignored.
Bytes Hex(std::string_view text) {
  Bytes out;
  std::string digits;
  for (char c : text) {
    if (c != ' ') digits.push_back(c);
  }
  // Takes the digits in pairs and drops an odd one at the end, so "30 0" gives the single byte
  // 0x30. A pair that is no number, such as "zz", makes std::stoi throw, which fails the test that
  // used it.
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(
        static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// One row of the table below. A row that gives no error expects success and is checked against tag
// and value_size; a row with an error has those two ignored, so it fills them with 0. hex is a
// std::string so that a row can append generated digits.
struct TlvCase {
  const char* name;
  std::string hex;
  Tag tag = 0;             // expected tag when ok
  size_t value_size = 0;   // expected content size when ok
  const char* error = "";  // expected message when not ok
};

// The limits are tested from both sides. In "1f 81 ff ff ff 7f" the base-128 digits 1, 127, 127,
// 127, 127 make 29 one bits, the largest tag number; "1f 82 80 80 80 00" is 2 * 2^28 = 2^29, one
// too many. For lengths, 81 80 (128) is the first value that may use the long form, and 81 7f is
// refused because 127 fits the short one.
TEST(ParseTlvTest, TagsAndLengths) {
  const std::vector<TlvCase> cases = {
      {"low tag", "02 01 05", kInteger, 1},
      {"constructed context tag", "a3 00", ContextSpecificConstructed(3), 0},
      {"application tag", "41 00", kApplication | 1, 0},
      {"private tag", "c2 00", kPrivate | 2, 0},
      {"high tag 31", "1f 1f 00", 31, 0},
      {"high tag 128", "9f 81 00 00", kContextSpecific | 128, 0},
      {"largest tag number", "1f 81 ff ff ff 7f 00", kTagNumberMask, 0},
      {"long form length 128", "04 81 80" + std::string(256, '0'), kOctetString,
       128},
      {"no data", "", 0, 0, "asn1: truncated element: no tag"},
      {"no length", "30", 0, 0, "asn1: truncated element: no length"},
      {"high tag truncated", "1f 81", 0, 0, "asn1: truncated high tag number"},
      {"high tag leading zero digit", "1f 80 1f 00", 0, 0,
       "asn1: high tag number has a leading zero digit"},
      {"high tag form for low number", "1f 05 00", 0, 0,
       "asn1: tag number 5 must use the low tag number form"},
      {"tag number over 29 bits", "1f 82 80 80 80 00 00", 0, 0,
       "asn1: tag number too large"},
      {"indefinite length", "30 80 00 00", 0, 0,
       "asn1: indefinite length is not allowed in DER"},
      {"long form for short length", "04 81 7f", 0, 0,
       "asn1: length 127 must use the short form"},
      {"leading zero length byte", "04 82 00 80", 0, 0,
       "asn1: length has a leading zero byte"},
      {"five length bytes", "04 85 01 00 00 00 00", 0, 0,
       "asn1: length takes 5 bytes, more than the 4 allowed"},
      {"reserved length 0xff", "04 ff", 0, 0,
       "asn1: length takes 127 bytes, more than the 4 allowed"},
      {"truncated length", "04 82 01", 0, 0, "asn1: truncated length"},
      {"content past the end", "30 03 02 01", 0, 0,
       "asn1: SEQUENCE of 3 bytes runs past the 2 bytes available"},
      {"huge length, little data", "04 84 ff ff ff ff 00", 0, 0,
       "asn1: OCTET STRING of 4294967295 bytes runs past the 1 bytes "
       "available"},
  };
  // A failed ASSERT leaves the whole test, so the rows after it do not run; a failed EXPECT lets
  // the loop go on. The trace puts the row's name into either message.
  for (const TlvCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes input = Hex(c.hex);
    auto tlv = ParseTlv(input);
    if (*c.error == '\0') {
      ASSERT_TRUE(tlv) << tlv.error().message;
      EXPECT_EQ(tlv->tag, c.tag);
      EXPECT_EQ(tlv->value.size(), c.value_size);
      EXPECT_EQ(tlv->encoding.size(), input.size());
      // Each valid row is exactly one element, so its content must end where the input ends.
      // Comparing addresses, not bytes, also proves that value is a view into input and no copy.
      EXPECT_EQ(tlv->value.data() + tlv->value.size(),
                input.data() + input.size());
    } else {
      ASSERT_FALSE(tlv);
      EXPECT_EQ(tlv.error().message, c.error);
    }
  }
}

TEST(ParserTest, ReadsFieldsInOrderAndStopsOnWrongTag) {
  // SEQUENCE { INTEGER 5, [0] { BOOLEAN TRUE }, OCTET STRING 'ab' }
  const Bytes input = Hex("30 0c 02 01 05 a0 03 01 01 ff 04 02 61 62");
  Parser outer(input);
  Parser seq;
  ASSERT_TRUE(outer.ReadSequence(&seq));
  // The length 0x0c covers the three fields exactly (3 + 5 + 4 = 12 bytes), and reading the
  // SEQUENCE moves outer past all of it, although nothing has been read from seq yet.
  EXPECT_FALSE(outer.HasMore());
  EXPECT_EQ(seq.depth(), 1);

  // An absent optional field is a success holding no value, not an error, so the two checks that
  // follow are separate. Neither this call nor the failed ReadTag consumes anything: the INTEGER
  // they both looked at is still there to be read as 5.
  auto missing = seq.ReadOptional(ContextSpecificPrimitive(1));
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
  auto wrong = seq.ReadTag(kBoolean);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message, "asn1: expected BOOLEAN, found INTEGER");

  EXPECT_EQ(*seq.ReadSmallInteger(), 5);
  Parser explicit_tag;
  auto present =
      seq.ReadOptionalConstructed(ContextSpecificConstructed(0), &explicit_tag);
  ASSERT_TRUE(present);
  EXPECT_TRUE(*present);
  EXPECT_EQ(*explicit_tag.ReadBoolean(), true);
  EXPECT_EQ(AsText(*seq.ReadOctetString()), "ab");
  EXPECT_FALSE(seq.HasMore());
  // At the end of the data a required read fails, while an optional read and a peek simply report
  // that nothing is there. This is what lets trailing optional fields be left out.
  auto past_end = seq.ReadInteger();
  ASSERT_FALSE(past_end);
  EXPECT_EQ(past_end.error().message,
            "asn1: expected INTEGER, found end of data");
  auto at_end = seq.ReadOptional(kInteger);
  ASSERT_TRUE(at_end);
  EXPECT_FALSE(at_end->has_value());
  EXPECT_FALSE(seq.PeekTagIs(kInteger));
}

// 02 02 00 05 is a sound element whose content is not a minimal INTEGER, since the leading 00 is
// not needed to keep 5 positive. ReadInteger refuses it and leaves the position alone, so ReadTlv,
// which does not judge the content, can step over it to the next element.
TEST(ParserTest, FailedTypedReadDoesNotAdvance) {
  const Bytes input = Hex("02 02 00 05 02 01 05");  // non-minimal, then 5
  Parser parser(input);
  EXPECT_FALSE(parser.ReadInteger());
  EXPECT_EQ(parser.Remaining().size(), input.size());
  ASSERT_TRUE(parser.ReadTlv());
  EXPECT_EQ(*parser.ReadSmallInteger(), 5);
}

// The tag in the input matches the one asked for, so the error is about the request: kOctetString
// lacks the constructed bit, and only a constructed element can be opened as a child parser.
TEST(ParserTest, PrimitiveTagIsNotConstructed) {
  const Bytes input = Hex("04 00");
  Parser parser(input);
  Parser child;
  auto read = parser.ReadConstructed(kOctetString, &child);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message,
            "asn1: OCTET STRING is not a constructed tag");
}

// Builds `levels` SEQUENCEs nested inside each other.
Bytes Nested(int levels) {
  // Works from the inside out: each round puts a header in front of what has been built so far.
  // The first round wraps nothing and gives 30 00, the second gives 30 02 30 00. Zero levels give
  // no bytes at all.
  Bytes der;
  for (int i = 0; i < levels; ++i) {
    Bytes outer = {0x30};
    const size_t n = der.size();
    if (n < 0x80) {
      outer.push_back(static_cast<uint8_t>(n));
    } else if (n < 0x100) {
      // DER demands the shortest length form. Up to 64 levels take two bytes each, so the 65th
      // SEQUENCE wraps 128 bytes and is the first to need this form, with the header 30 81 80.
      outer.insert(outer.end(), {0x81, static_cast<uint8_t>(n)});
    } else {
      // Two length bytes, high byte first: 256 becomes 82 01 00. This form ends at 65535 bytes,
      // beyond which the casts would cut the length.
      outer.insert(outer.end(), {0x82, static_cast<uint8_t>(n >> 8),
                                 static_cast<uint8_t>(n)});
    }
    outer.insert(outer.end(), der.begin(), der.end());
    der = std::move(outer);
  }
  return der;
}

// Descends as far as the nesting goes; returns the error, if any.
Result<int> Descend(ByteView der) {
  Parser parser(der);
  int levels = 0;
  while (parser.HasMore()) {
    Parser child;
    if (auto r = parser.ReadSequence(&child); !r) {
      return std::unexpected(r.error());
    }
    // The child carries its depth along, so replacing the parser with it lets the depth add up
    // from level to level. What is left of the outer level is dropped, which loses nothing for
    // input from Nested. The loop ends inside the innermost SEQUENCE, which is empty.
    parser = child;
    ++levels;
  }
  return levels;
}

// Checks both sides of the limit: 64 levels open, and the 65th is refused when it is entered. The
// temporary bytes live until Descend returns, and its result does not point into them.
TEST(ParserTest, NestingDepthIsBounded) {
  auto deepest = Descend(Nested(kMaxNestingDepth));
  ASSERT_TRUE(deepest) << deepest.error().message;
  EXPECT_EQ(*deepest, kMaxNestingDepth);
  auto too_deep = Descend(Nested(kMaxNestingDepth + 1));
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().message,
            "asn1: elements nested more than 64 deep");
}

// Runs each pair in both directions, so encoder and decoder cannot agree on a shared mistake. The
// small rows pin the packing of the first two arcs: 1.39 is 79 (4f) and 2.0 is 80 (50). Under 2
// the second arc has no upper limit, so 2.999 is 80 + 999 = 1079 = 8 * 128 + 55, hence 88 37.
TEST(OidTest, RoundTrips) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"0.0", "00"},
      {"0.39", "27"},
      {"1.0", "28"},
      {"1.39", "4f"},
      {"2.0", "50"},
      {"2.5.4.3", "55 04 03"},
      {"1.2.840.113549.1.1.11", "2a 86 48 86 f7 0d 01 01 0b"},
      {"2.999.3", "88 37 03"},
      {"1.3.6.1.4.1.311.21.20", "2b 06 01 04 01 82 37 15 14"},
      {"1.2.127.128.16383.16384", "2a 7f 81 00 ff 7f 81 80 00"},
      // Arcs around 2^28 and 2^56, and a UUID arc (2.25).
      {"1.2.268435455", "2a ff ff ff 7f"},
      {"1.2.268435456", "2a 81 80 80 80 00"},
      {"1.2.72057594037927936", "2a 81 80 80 80 80 80 80 80 00"},
      {"2.25.329800735698586629295641978511506172918",
       "69 83 f0 9d a7 eb cf de e0 c7 a1 a7 b2 c0 94 8c c8 f9 d7 76"},
      // 2^64 and 2^64 + 80: arcs wider than any machine integer.
      {"1.2.18446744073709551616", "2a 82 80 80 80 80 80 80 80 80 00"},
      {"2.18446744073709551616", "82 80 80 80 80 80 80 80 80 50"},
  };
  for (const auto& [dotted, hex] : cases) {
    SCOPED_TRACE(dotted);
    const Bytes der = Hex(hex);
    auto text = OidToString(der);
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(*text, dotted);
    auto encoded = OidFromString(dotted);
    ASSERT_TRUE(encoded) << encoded.error().message;
    EXPECT_EQ(*encoded, der);
  }
}

// An octet 80 at the start of an arc is a leading zero digit, which would give one identifier
// several encodings and break comparison by bytes. In "2a 86" the high bit of the last octet
// promises another that never comes.
TEST(OidTest, RejectsMalformedContent) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"", "asn1: OBJECT IDENTIFIER with no content"},
      {"80 01", "asn1: OBJECT IDENTIFIER arc is not minimally encoded"},
      {"2a 80 01", "asn1: OBJECT IDENTIFIER arc is not minimally encoded"},
      {"2a 86", "asn1: OBJECT IDENTIFIER is truncated"},
  };
  for (const auto& [hex, error] : cases) {
    SCOPED_TRACE(hex);
    auto text = OidToString(Hex(hex));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, error);
  }
}

TEST(OidTest, RejectsMalformedText) {
  // Covers the number of arcs (at least two), their ranges (first at most 2, second at most 39
  // under 0 and 1), empty arcs, leading zeros, and characters that are not digits or dots, blanks
  // included.
  for (const char* text : {"", "1", "3.1", "1.40", "0.99", "1..2", "1.2.",
                           "01.2", "1.02", "a.b", "1.-2", " 1.2"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(OidFromString(text));
  }
  EXPECT_TRUE(OidFromString("2.40"));  // the second arc is free under 2
}

TEST(IntegerTest, DecodesAndChecksMinimalForm) {
  struct Case {
    const char* hex;
    const char* decimal;  // nullptr: not valid DER
    // Empty for a valid number that does not fit into 64 bits, such as 00 followed by eight ff. In
    // rows that are not valid DER it is never looked at.
    std::optional<int64_t> small;
  };
  // The top bit is the sign, which explains the padding: 80 alone is -128, so 128 needs 00 80. The
  // same extra byte is refused where it changes nothing, as in 00 7f, or in ff 80, since 80 is
  // -128 already. The two longest rows are 2^152 and -2^72, which only the decimal text can show.
  const std::vector<Case> cases = {
      {"00", "0", 0},
      {"7f", "127", 127},
      {"00 80", "128", 128},
      {"ff", "-1", -1},
      {"80", "-128", -128},
      {"ff 7f", "-129", -129},
      {"7f ff ff ff ff ff ff ff", "9223372036854775807", INT64_MAX},
      {"80 00 00 00 00 00 00 00", "-9223372036854775808", INT64_MIN},
      {"00 ff ff ff ff ff ff ff ff", "18446744073709551615", std::nullopt},
      {"01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
       "5708990770823839524233143877797980545530986496", std::nullopt},
      {"ff 00 00 00 00 00 00 00 00 00", "-4722366482869645213696",
       std::nullopt},
      {"", nullptr, std::nullopt},
      {"00 7f", nullptr, std::nullopt},
      {"ff 80", nullptr, std::nullopt},
      {"00 00", nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    const Bytes content = Hex(c.hex);
    auto ok = CheckInteger(content);
    if (c.decimal == nullptr) {
      EXPECT_FALSE(ok);
      // Content that fails CheckInteger is not passed on: both conversions are tested only on
      // content that has been checked.
      continue;
    }
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_EQ(IntegerToDecimal(content), c.decimal);
    auto small = IntegerToInt64(content);
    EXPECT_EQ(small.has_value(), c.small.has_value());
    if (small && c.small) {
      EXPECT_EQ(*small, *c.small);
    }
  }
}

// BER takes any octet other than zero as true, DER only ff. The content must also be exactly one
// octet, so none and two are both refused.
TEST(BooleanTest, OnlyDerValues) {
  EXPECT_EQ(ParseBoolean(Hex("00")), false);
  EXPECT_EQ(ParseBoolean(Hex("ff")), true);
  for (const char* hex : {"01", "80", "", "ff ff"}) {
    SCOPED_TRACE(hex);
    EXPECT_FALSE(ParseBoolean(Hex(hex)));
  }
}

TEST(BitStringTest, UnusedBits) {
  const Bytes empty_der = Hex("00");
  auto empty = ParseBitString(empty_der);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->bit_count(), 0u);
  EXPECT_FALSE(empty->AssertsBit(0));

  // keyUsage-style: bits 0 and 5 of 7, one unused bit.
  const Bytes bits_der = Hex("01 84");
  // The first octet counts the unused bits at the end, leaving 8 - 1 = 7. Bits are numbered from
  // the most significant one: 84 is 1000 0100, so bits 0 and 5 are set. Asking for bit 7, past the
  // end, answers false instead of failing.
  auto bits = ParseBitString(bits_der);
  ASSERT_TRUE(bits);
  EXPECT_EQ(bits->bit_count(), 7u);
  EXPECT_TRUE(bits->AssertsBit(0));
  EXPECT_TRUE(bits->AssertsBit(5));
  EXPECT_FALSE(bits->AssertsBit(1));
  EXPECT_FALSE(bits->AssertsBit(7));

  // At most 7 bits of the last octet can be unused, and none when no octet follows the count.
  // Unused bits must be zero: in "01 ff" the lowest bit is unused but set.
  const std::vector<std::pair<const char*, const char*>> bad = {
      {"", "asn1: BIT STRING with no content"},
      {"08 00", "asn1: BIT STRING claims 8 unused bits"},
      {"01", "asn1: empty BIT STRING with unused bits"},
      {"01 ff", "asn1: BIT STRING has unused bits that are not zero"},
  };
  for (const auto& [hex, error] : bad) {
    SCOPED_TRACE(hex);
    auto parsed = ParseBitString(Hex(hex));
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message, error);
  }
}

sys_seconds At(int y, unsigned m, unsigned d, int hh = 0, int mm = 0,
               int ss = 0) {
  // The calendar date is not checked here, so callers must pass one that exists. Adding seconds
  // turns the day count into sys_seconds, the type ReadTime's result is compared with.
  return sys_days(std::chrono::year(y) / m / d) + std::chrono::hours(hh) +
         std::chrono::minutes(mm) + std::chrono::seconds(ss);
}

TEST(TimeTest, ValidTimes) {
  struct Case {
    Tag tag;
    const char* text;
    sys_seconds want;
  };
  // UTCTime has two year digits: 49 is read as 2049 and 50 as 1950. GeneralizedTime is accepted
  // for years that UTCTime could express as well, 1949 being outside that range and 2024 within
  // it.
  const std::vector<Case> cases = {
      {kUtcTime, "491231235959Z", At(2049, 12, 31, 23, 59, 59)},
      {kUtcTime, "500101000000Z", At(1950, 1, 1)},
      {kUtcTime, "000229120000Z", At(2000, 2, 29, 12)},
      {kUtcTime, "700101000000Z", sys_seconds(0s)},
      {kGeneralizedTime, "20500101000000Z", At(2050, 1, 1)},
      {kGeneralizedTime, "19491231235959Z", At(1949, 12, 31, 23, 59, 59)},
      {kGeneralizedTime, "99991231235959Z", At(9999, 12, 31, 23, 59, 59)},
      {kGeneralizedTime, "00000101000000Z", At(0, 1, 1)},
      {kGeneralizedTime, "20240229000000Z", At(2024, 2, 29)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The header is built by hand as one tag byte and one length byte, which suffices because the
    // texts are 13 or 15 characters long, well below 128. ReadTime then picks the format by the
    // tag.
    Bytes der = {static_cast<uint8_t>(c.tag),
                 static_cast<uint8_t>(std::string_view(c.text).size())};
    for (char ch : std::string_view(c.text)) der.push_back(ch);
    Parser parser(der);
    auto time = parser.ReadTime();
    ASSERT_TRUE(time) << time.error().message;
    EXPECT_EQ(*time, c.want);
  }
}

TEST(TimeTest, InvalidTimes) {
  struct Case {
    bool utc;
    const char* text;
    const char* error;
  };
  const char* kUtcForm = "asn1: UTCTime is not of the form YYMMDDHHMMSSZ";
  const char* kGenForm =
      "asn1: GeneralizedTime is not of the form YYYYMMDDHHMMSSZ";
  // The rows show the order of the checks: the overall form first (length and final Z), then the
  // digits, the date, and the time of day. "4912312359590" has the right length but no Z, so it
  // fails on form. 2023 and 2100 have no February 29, the latter because a century year must be
  // divisible by 400. A leap second, :60, is refused.
  const std::vector<Case> cases = {
      {true, "4912312359Z", kUtcForm},   // no seconds
      {true, "491231235959", kUtcForm},  // no zone
      {true, "491231235959+0000", kUtcForm},
      {true, "491231235959.5Z", kUtcForm},  // fraction
      {true, "4912312359590", kUtcForm},
      {true, "49123123595aZ",
       "asn1: UTCTime has a non-digit where a digit "
       "belongs"},
      {true, "-91231235959Z",
       "asn1: UTCTime has a non-digit where a digit "
       "belongs"},
      {true, "491301000000Z", "asn1: UTCTime is not a valid date"},
      {true, "490001000000Z", "asn1: UTCTime is not a valid date"},
      {true, "490100000000Z", "asn1: UTCTime is not a valid date"},
      {true, "230229000000Z", "asn1: UTCTime is not a valid date"},
      {true, "490431000000Z", "asn1: UTCTime is not a valid date"},
      {true, "491231240000Z", "asn1: UTCTime is not a valid time of day"},
      {true, "491231236000Z", "asn1: UTCTime is not a valid time of day"},
      {true, "491231235960Z", "asn1: UTCTime is not a valid time of day"},
      {false, "20500101000000.123Z", kGenForm},
      {false, "205001010000Z", kGenForm},
      {false, "20500101000000", kGenForm},
      {false, "21000229000000Z", "asn1: GeneralizedTime is not a valid date"},
      {false, "", kGenForm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto time = c.utc ? ParseUtcTime(AsBytes(c.text))
                      : ParseGeneralizedTime(AsBytes(c.text));
    ASSERT_FALSE(time);
    EXPECT_EQ(time.error().message, c.error);
  }
  // A tag that is neither of the two time types is refused by ReadTime itself, before any content
  // is parsed; the loop above calls the content parsers directly and cannot reach this.
  const Bytes not_a_time = Hex("02 01 00");
  Parser parser(not_a_time);
  auto time = parser.ReadTime();
  ASSERT_FALSE(time);
  EXPECT_EQ(time.error().message,
            "asn1: expected UTCTime or GeneralizedTime, found INTEGER");
}

// Each content as the strict decoder (DecodeString) and as the text to
// show (StringText) read it. The text to show never fails: in the wide
// types each code unit that does not decode is one U+FFFD, and the byte
// types keep their bytes for the reader of the text, who shows each byte
// that is not UTF-8 the same way.
TEST(StringTest, DecodesToUtf8) {
  const std::string r = "\xef\xbf\xbd";  // U+FFFD
  struct Case {
    Tag tag;
    const char* hex;
    const char* want;   // DecodeString; nullptr: rejected
    std::string shown;  // StringText
  };
  // A valid pair d83d de00 combines to 0x10000 + 0x3d * 0x400 + 0x200 = U+1F600. A high surrogate
  // without its partner costs only its own unit, so the next one is read afresh: "d8 3d 00 41"
  // still shows the A, and in "d8 3d d8 3d de 00" the second d83d forms a pair. An incomplete unit
  // at the end becomes one U+FFFD, however many bytes it has.
  const std::vector<Case> cases = {
      {kBmpString, "00 41 00 e9 20 ac", "A\u00e9\u20ac", "A\u00e9\u20ac"},
      {kBmpString, "d8 3d de 00", "\U0001F600", "\U0001F600"},  // a pair
      {kBmpString, "", "", ""},
      {kBmpString, "00 41 00", nullptr, "A" + r},  // odd length
      {kBmpString, "00", nullptr, r},
      {kBmpString, "d8 3d 00 41", nullptr, r + "A"},  // lone high surrogate
      {kBmpString, "d8 3d", nullptr, r},              // ... at the end
      {kBmpString, "de 00", nullptr, r},              // lone low surrogate
      {kBmpString, "de 00 d8 3d", nullptr, r + r},    // a pair the wrong way
      {kBmpString, "d8 3d d8 3d de 00", nullptr, r + "\U0001F600"},
      {kUniversalString, "00 00 00 5a 00 01 f6 00", "Z\U0001F600",
       "Z\U0001F600"},
      {kUniversalString, "", "", ""},
      {kUniversalString, "00 00 00", nullptr, r},
      {kUniversalString, "00 00 00 5a 00 00", nullptr, "Z" + r},
      {kUniversalString, "00 11 00 00", nullptr, r},  // beyond U+10FFFF
      {kUniversalString, "ff ff ff ff 00 00 00 5a", nullptr, r + "Z"},
      {kUniversalString, "00 00 d8 00", nullptr, r},  // surrogate
      {kUtf8String, "5a 6f c3 ab", "Zo\u00eb", "Zo\u00eb"},
      {kUtf8String, "c0 80", nullptr, "\xc0\x80"},         // overlong
      {kUtf8String, "ed a0 80", nullptr, "\xed\xa0\x80"},  // surrogate
      {kUtf8String, "f4 90 80 80", nullptr, "\xf4\x90\x80\x80"},
      {kUtf8String, "c3", nullptr, "\xc3"},  // truncated
      {kIa5String, "61 40 62 2e 63", "a@b.c", "a@b.c"},
      {kIa5String, "61 80", nullptr, "a\x80"},
      {kPrintableString, "41 20 27 28 29 2b 2c 2d 2e 2f 3a 3d 3f",
       "A '()+,-./:=?", "A '()+,-./:=?"},
      {kPrintableString, "2a", nullptr, "*"},
      {kPrintableString, "40", nullptr, "@"},
      {kNumericString, "31 20 32", "1 2", "1 2"},
      {kNumericString, "41", nullptr, "A"},
      {kVisibleString, "7e", "~", "~"},
      {kVisibleString, "7f", nullptr, "\x7f"},
      {kT61String, "e9", "\xe9", "\xe9"},  // kept as it is
      {kInteger, "01", nullptr, "\x01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TagToString(c.tag) + " " + c.hex);
    auto text = DecodeString(c.tag, Hex(c.hex));
    if (c.want == nullptr) {
      EXPECT_FALSE(text);
    } else {
      ASSERT_TRUE(text) << text.error().message;
      EXPECT_EQ(*text, c.want);
    }
    // Checked for rejected rows too, since StringText has to give a text even where DecodeString
    // fails.
    EXPECT_EQ(StringText(c.tag, Hex(c.hex)), c.shown);
  }
}

TEST(TagToStringTest, NamesTags) {
  EXPECT_EQ(TagToString(kSequence), "SEQUENCE");
  EXPECT_EQ(TagToString(ContextSpecificConstructed(0)), "[0] constructed");
  EXPECT_EQ(TagToString(ContextSpecificPrimitive(7)), "[7] primitive");
  // A Tag value combines class, constructed flag and number, and each part shows up in the text. A
  // number without class bits is universal, so a bare 31, which has no name of its own, prints as
  // UNIVERSAL 31.
  EXPECT_EQ(TagToString(kApplication | kConstructed | 3),
            "[APPLICATION 3] constructed");
  EXPECT_EQ(TagToString(kPrivate | 40), "[PRIVATE 40] primitive");
  EXPECT_EQ(TagToString(31), "UNIVERSAL 31 primitive");
}

}  // namespace
}  // namespace varquil::asn1
