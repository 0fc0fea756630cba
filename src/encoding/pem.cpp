#include "encoding/pem.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "encoding/base64.h"

namespace varquil::encoding {
namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kDashes = "-----";
constexpr size_t npos = std::string_view::npos;

bool IsLineStart(std::string_view text, size_t pos) {
  return pos == 0 || text[pos - 1] == '\n';
}

// The first position at or after `from` where a line starts with `marker`.
size_t FindLineStart(std::string_view text, std::string_view marker,
                     size_t from) {
  size_t pos = text.find(marker, from);
  while (pos != npos && !IsLineStart(text, pos)) {
    pos = text.find(marker, pos + 1);
  }
  return pos;
}

// The last position in [from, before) where a line starts with `marker`.
// `before` is a line start, so a match there lies wholly before it.
size_t FindLastLineStart(std::string_view text, std::string_view marker,
                         size_t from, size_t before) {
  // Searching only the window keeps the search linear when many END lines
  // have no BEGIN line.
  const std::string_view window = text.substr(from, before - from);
  size_t pos = window.rfind(marker);
  while (pos != npos && !IsLineStart(text, from + pos)) {
    pos = pos == 0 ? npos : window.rfind(marker, pos - 1);
  }
  return pos == npos ? npos : from + pos;
}

// The end of a line as LineAt gives it, without its line ending and the
// blanks and tabs before that. `ends_at_lf` says whether a line feed follows
// in the text: only then does a CR before it belong to the line ending. A CR
// anywhere else is text of the line.
std::string_view TrimLineEnd(std::string_view line, bool ends_at_lf) {
  if (ends_at_lf && line.ends_with('\r')) line.remove_suffix(1);
  const size_t last = line.find_last_not_of(" \t");
  return last == npos ? std::string_view() : line.substr(0, last + 1);
}

std::string_view TrimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == npos) return {};
  const size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// The line starting at `pos`, up to its line feed or the end of the text.
std::string_view LineAt(std::string_view text, size_t pos) {
  const size_t lf = text.find('\n', pos);
  return text.substr(pos, lf == npos ? npos : lf - pos);
}

// Whether the line LineAt(text, pos) gives is followed by a line feed.
bool EndsAtLineFeed(std::string_view text, size_t pos, std::string_view line) {
  return pos + line.size() < text.size();
}

// Reads the block between the BEGIN line at `begin_line` and the END line at
// `end_line`; nullopt when it breaks a rule.
std::optional<PemLocation> ReadCandidate(std::string_view text,
                                         size_t begin_line, size_t end_line) {
  // -----BEGIN label-----
  const std::string_view begin_text = LineAt(text, begin_line);
  std::string_view label =
      TrimLineEnd(begin_text.substr(kBegin.size()),
                  EndsAtLineFeed(text, begin_line, begin_text));
  if (!label.ends_with(kDashes)) return std::nullopt;
  label.remove_suffix(kDashes.size());

  PemLocation block;
  block.label = label;

  // name: value
  size_t pos = begin_line + begin_text.size() + 1;
  while (pos < end_line) {
    const std::string_view line = LineAt(text, pos);
    const size_t colon = line.find(':');
    if (colon == npos) break;
    block.headers.push_back(
        PemHeader{std::string(TrimSpace(line.substr(0, colon))),
                  std::string(TrimSpace(line.substr(colon + 1)))});
    pos += line.size() + 1;
  }

  // -----END label-----
  const std::string_view end_text = LineAt(text, end_line);
  std::string_view end_rest = end_text.substr(kEnd.size());
  if (!end_rest.starts_with(label)) return std::nullopt;
  end_rest.remove_prefix(label.size());
  if (!end_rest.starts_with(kDashes)) return std::nullopt;
  end_rest.remove_prefix(kDashes.size());
  if (!TrimLineEnd(end_rest, EndsAtLineFeed(text, end_line, end_text))
           .empty()) {
    return std::nullopt;
  }

  block.body_text = AsBytes(text.substr(pos, end_line - pos));
  if (!CheckBase64IgnoringBlanks(block.body_text)) return std::nullopt;

  const size_t after = end_line + end_text.size();
  // An empty rest still points to the end of the text.
  block.rest = AsBytes(text.substr(std::min(after + 1, text.size())));
  return block;
}

}  // namespace

std::optional<PemLocation> LocatePemBlock(ByteView data) {
  const std::string_view text = AsText(data);
  size_t from = 0;
  while (true) {
    const size_t end_line = FindLineStart(text, kEnd, from);
    if (end_line == npos) return std::nullopt;
    const size_t begin_line = FindLastLineStart(text, kBegin, from, end_line);
    if (begin_line != npos) {
      if (auto found = ReadCandidate(text, begin_line, end_line)) return found;
    }
    // Either this END line has no BEGIN line before it, or the candidate
    // broke a rule. No BEGIN line lies between the candidate's and this END
    // line, so going on after the BEGIN line would meet this END line again
    // without a BEGIN line of its own: go on after it straight away.
    from = end_line + kEnd.size();
  }
}

std::optional<PemMatch> FindPemBlock(ByteView text) {
  std::optional<PemLocation> location = LocatePemBlock(text);
  if (!location) return std::nullopt;
  PemMatch match;
  match.block.label = std::string(location->label);
  match.block.headers = std::move(location->headers);
  match.block.body = *DecodeBase64IgnoringBlanks(location->body_text);
  match.rest = location->rest;
  return match;
}

void AppendPemBlock(std::string_view label, ByteView der, std::string& out) {
  out += "-----BEGIN ";
  out += label;
  out += "-----\n";
  AppendBase64Lines(der, out);
  out += "-----END ";
  out += label;
  out += "-----\n";
}

}  // namespace varquil::encoding
