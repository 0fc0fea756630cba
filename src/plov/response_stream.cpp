#include "plov/response_stream.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "fmt/format.h"

namespace varquil::plov {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return lower(x) == lower(y);
  });
}

std::string FormatSize(size_t bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  if (bytes != 0 && bytes % kMiB == 0) {
    return fmt::format("{} MiB", bytes / kMiB);
  }
  return fmt::format("{} bytes", bytes);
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
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
    value.remove_prefix(1);
  }
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
    value.remove_suffix(1);
  }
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

void BodyReader::Prepare(bool gzip_offered, ResponseHead& head) {
  if (gzip_offered) {
    auto encoding = head.headers.find("Content-Encoding");
    if (encoding != head.headers.end() &&
        EqualsIgnoringCase(encoding->second.front(), "gzip")) {
      gzip_.emplace();
      head.headers.erase("Content-Encoding");
      head.headers.erase("Content-Length");
      return;
    }
  }
  // A plain body that announces more than the limit is not downloaded.
  if (std::optional<uint64_t> length = DeclaredLength(head.headers);
      length && *length > max_body_bytes_) {
    too_large_ = true;
  }
}

bool BodyReader::Keep(ByteView data) {
  size_t room = max_body_bytes_ - body_.size();
  if (data.size() > room) {
    body_.insert(body_.end(), data.begin(), data.begin() + room);
    too_large_ = true;
    return false;
  }
  body_.insert(body_.end(), data.begin(), data.end());
  return true;
}

bool BodyReader::Add(ByteView data) {
  if (stopped()) return false;
  if (!gzip_) return Keep(data);
  gzip_error_ =
      gzip_->Feed(data, [this](ByteView piece) { return Keep(piece); });
  return !stopped();
}

Result<Bytes> BodyReader::Finish(std::optional<std::string> transport_failure) {
  std::optional<std::string> cause;
  if (too_large_) {
    cause = fmt::format("response body larger than the limit of {}",
                        FormatSize(max_body_bytes_));
  } else if (gzip_error_) {
    cause = gzip_error_;
  } else if (transport_failure) {
    cause = std::move(transport_failure);
  } else if (gzip_) {
    cause = gzip_->Finish();
  }
  if (cause) return MakeError(*cause);
  return std::move(body_);
}

}  // namespace varquil::plov
