/*
 * Turns certificate fields into the strings the report prints, from serial numbers and times to
 * URIs and the validity status. The functions keep no state between calls. Bytes copied from the
 * certificate can keep their control characters until DisplayText replaces them. That has to
 * happen before Colourise, because DisplayText would also break the escape sequences that
 * colouring adds.
 */
#include "report/value_texts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "asn1/der.h"
#include "base/ascii.h"
#include "base/utf8.h"
#include "report/report_tree.h"
#include "url/url.h"
#include "x509/validity.h"

namespace varquil::report {
namespace {

// A "%" always starts a valid escape in a path that the URL reader
// accepted, so it stays as well.
bool StandsInPath(char c) { return url::IsPathChar(c) || c == '%'; }

}  // namespace

std::string SerialNumberText(const std::optional<ByteView>& serial) {
  if (!serial) return "<nil>";
  return asn1::IntegerToDecimal(*serial);
}

std::string TimeText(std::chrono::sys_seconds time) {
  // Floor rounds towards the past, so the clock part is never negative, even before 1970: -1
  // second gives day -1 and 23:59:59, shown as "1969-12-31 23:59:59 +0000 UTC".
  const auto day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss clock(time - day);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} +0000 UTC",
                     static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()), clock.hours().count(),
                     clock.minutes().count(), clock.seconds().count());
}

std::string SignatureAlgorithmName(x509::SignatureScheme scheme) {
  return std::string(x509::SignatureSchemeName(scheme).value_or("0"));
}

std::string PublicKeyAlgorithmName(x509::KeyType type) {
  switch (type) {
    case x509::KeyType::kRsa:
      return "RSA";
    case x509::KeyType::kDsa:
      return "DSA";
    case x509::KeyType::kEcdsa:
      return "ECDSA";
    case x509::KeyType::kEd25519:
      return "Ed25519";
    case x509::KeyType::kUnknown:
      // Falls through to the "0" below. With no default case, the compiler can warn when a key
      // type is added but not named here.
      break;
  }
  return "0";
}

std::string UriText(std::string_view uri) {
  const Result<url::Url> parsed = url::Parse(uri);
  if (!parsed) return std::string(uri);

  // The raw text is cut where the URL reader cuts it: the fragment at the
  // first "#", the scheme before the first ":", the query at the first "?".
  std::string_view rest = uri;
  std::string_view fragment;  // with its "#"
  // The fragment goes first, so that a "?" inside it is not taken for the start of a query.
  if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash);
    rest = rest.substr(0, hash);
  }
  std::string text;
  const bool has_scheme = !parsed->scheme.empty();
  if (has_scheme) {
    text = parsed->scheme + ":";
    rest.remove_prefix(parsed->scheme.size() + 1);
  }
  std::string_view query;  // with its "?"
  if (const size_t question = rest.find('?');
      question != std::string_view::npos) {
    query = rest.substr(question);
    rest = rest.substr(0, question);
  }

  if (has_scheme && !rest.starts_with('/')) {
    // scheme:opaque, which the reader does not look into.
    text += rest;
  } else {
    if (rest.starts_with("//") && (has_scheme || !rest.starts_with("///"))) {
      const size_t path_start = rest.find('/', 2);
      text += rest.substr(0, path_start);
      rest = path_start == std::string_view::npos ? std::string_view()
                                                  : rest.substr(path_start);
    }
    for (const char c : rest) {
      if (StandsInPath(c)) {
        text += c;
      } else {
        AppendPercentEscape(static_cast<uint8_t>(c), text);
      }
    }
  }
  text += query;
  text += fragment;
  return text;
}

std::string DisplayText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Line feeds are replaced too, so a certificate value cannot start a report line of its own.
    // Tabs stay, and ReportTree::Append widens them.
    if ((byte < 0x20 && byte != '\t') || byte == 0x7f) {
      shown += kReplacementCharacter;
    } else if (byte == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      shown += kReplacementCharacter;  // U+0080 to U+009F
      ++i;
    } else {
      shown += text[i];
    }
  }
  return shown;
}

std::string ListText(const std::vector<std::string_view>& items) {
  return fmt::format("[{}]", fmt::join(items, " "));
}

std::optional<ColouredText> ValidityStatus(
    std::chrono::sys_seconds not_before, std::chrono::sys_seconds not_after,
    std::chrono::system_clock::time_point now) {
  // Each result has the sign of the bound relative to now. If one bound compares equal and the
  // other does not fail, no status is returned and the report shows just the two dates.
  const auto start = x509::CompareTime(not_before, now);
  const auto end = x509::CompareTime(not_after, now);
  if (start < 0 && end > 0) return ColouredText{"Currently Valid", kGreen};
  if (start > 0) {
    return ColouredText{"Not valid yet. Valid from " + TimeText(not_before),
                        kRedBackground};
  }
  if (end < 0) {
    return ColouredText{"Expired on " + TimeText(not_after), kRedBackground};
  }
  return std::nullopt;
}

std::vector<std::string> DnsNameItems(
    const std::vector<std::string_view>& names) {
  constexpr size_t kMaxSeparateNames = 10;
  constexpr size_t kChunkBytes = 150;
  if (names.size() <= kMaxSeparateNames) {
    return {names.begin(), names.end()};
  }
  std::vector<std::string> items;
  std::string chunk;
  for (const std::string_view name : names) {
    // The separator is not counted: a chunk of 100 bytes takes a name of 50 and becomes 152 bytes
    // long. Names are never split.
    if (chunk.size() + name.size() > kChunkBytes) {
      items.push_back(std::move(chunk));
      // A moved-from string has unspecified contents, so it is emptied before reuse.
      chunk.clear();
    }
    if (!chunk.empty()) chunk += ", ";
    chunk += name;
  }
  // The loop stores a chunk only when the next name does not fit, so the last one is still pending
  // here.
  items.push_back(std::move(chunk));
  return items;
}

ColouredText UrlItem(std::string_view url) {
  // Without a colour code, AppendLine prints the URL plain.
  if (url::Parse(url)) return {std::string(url)};
  return {"(invalid URL) " + std::string(url), kRed};
}

}  // namespace varquil::report
