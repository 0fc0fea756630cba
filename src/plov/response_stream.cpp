#include "plov/response_stream.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "base/ascii.h"
#include "fmt/format.h"

namespace varquil::plov {
namespace {

std::string FormatSize(size_t bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  if (bytes != 0 && bytes % kMiB == 0) {
    return fmt::format("{} MiB", bytes / kMiB);
  }
  return fmt::format("{} bytes", bytes);
}

// Without the blanks and tabs around it (RFC 9110 5.6.3, OWS).
std::string_view TrimBlanks(std::string_view text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

}  // namespace

void ResponseHead::AddLine(std::string_view line) {
  if (done) return;  // trailers
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  if (line.starts_with("HTTP/")) {
    // A status line: 1xx responses come before the real one.
    headers.clear();
    last_header_.clear();
    size_t blank = line.find(' ');
    protocol = std::string(line.substr(0, blank));
    std::string_view rest =
        blank == std::string_view::npos ? "" : line.substr(blank + 1);
    std::from_chars(rest.data(), rest.data() + rest.size(), status);
    return;
  }
  if (line.empty()) {
    if (status >= 200 || status < 100) done = true;
    return;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !last_header_.empty()) {
    // An obsolete folded continuation of the previous value; one of
    // blanks alone adds nothing.
    auto& values = headers[last_header_];
    size_t text = line.find_first_not_of(" \t");
    if (!values.empty() && text != std::string_view::npos) {
      values.back() += ' ';
      values.back() += line.substr(text);
    }
    return;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view value = TrimBlanks(line.substr(colon + 1));
  last_header_ = CanonicalHeaderKey(line.substr(0, colon));
  headers[last_header_].emplace_back(value);
}

std::optional<uint64_t> DeclaredLength(const HeaderMap& headers) {
  auto length = headers.find("Content-Length");
  if (length == headers.end()) return std::nullopt;
  const std::string& text = length->second.front();
  uint64_t size = 0;
  auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), size);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return size;
}

bool IsGzipEncoded(const HeaderMap& headers) {
  auto encoding = headers.find("Content-Encoding");
  if (encoding == headers.end()) return false;
  int codings = 0;
  bool gzip = false;
  for (const std::string& line : encoding->second) {
    for (size_t start = 0; start <= line.size();) {
      size_t comma = std::min(line.find(',', start), line.size());
      std::string_view coding =
          TrimBlanks(std::string_view(line).substr(start, comma - start));
      // Empty list elements count for nothing (RFC 9110 5.6.1).
      if (!coding.empty()) {
        ++codings;
        gzip = EqualsIgnoringAsciiCase(coding, "gzip") ||
               EqualsIgnoringAsciiCase(coding, "x-gzip");
      }
      start = comma + 1;
    }
  }
  return codings == 1 && gzip;
}

void BodyReader::Prepare(bool decoded, ResponseHead& head) {
  if (decoded) {
    head.headers.erase("Content-Encoding");
    head.headers.erase("Content-Length");
    return;
  }
  declared_length_ = DeclaredLength(head.headers);
  // A plain body that announces more than the limit is not downloaded.
  if (declared_length_ && *declared_length_ > max_body_bytes_) {
    too_large_ = true;
  }
}

void BodyReader::Reserve() {
  size_t size = max_body_bytes_;
  if (declared_length_ && *declared_length_ < size) {
    size = static_cast<size_t>(*declared_length_);
  }
  body_.reserve(size);
}

bool BodyReader::Add(ByteView data) {
  if (too_large_) return false;
  if (data.empty()) return true;
  if (body_.capacity() == 0) Reserve();
  size_t room = max_body_bytes_ - body_.size();
  if (data.size() > room) {
    body_.insert(body_.end(), data.begin(), data.begin() + room);
    too_large_ = true;
    return false;
  }
  // A body longer than it declared (HTTP/1.1 framing rules it out, but a
  // reservation is no bound) grows the block by doubling up to the limit.
  if (data.size() > body_.capacity() - body_.size()) {
    body_.reserve(std::min(max_body_bytes_, std::max(body_.size() + data.size(),
                                                     2 * body_.capacity())));
  }
  body_.insert(body_.end(), data.begin(), data.end());
  return true;
}

Result<Bytes> BodyReader::Finish(std::optional<std::string> transport_failure) {
  if (too_large_) {
    return MakeError(fmt::format("response body larger than the limit of {}",
                                 FormatSize(max_body_bytes_)));
  }
  if (transport_failure) return MakeError(*transport_failure);
  // A body far smaller than the reservation moves to a block of its size:
  // one copy of at most half the reservation.
  if (body_.size() < body_.capacity() - body_.size()) body_.shrink_to_fit();
  return std::move(body_);
}

}  // namespace varquil::plov
