#include "url/reference.h"

#include "base/ascii.h"

namespace varquil::url {
namespace {

// RFC 3986 3.3: without an authority a path cannot begin with "//", which
// would be read back as one (the path "//h/p" that "x:/a/..//h/p" has once
// its dot segments are gone). "/." in front keeps the path what it is
// (5.2.4 removes the dot segment) and the text one that reads back with no
// authority.
std::string_view PathPrefix(bool has_authority, std::string_view path) {
  return !has_authority && path.starts_with("//") ? "/." : "";
}

// RFC 3986 5.2.3: `reference_path` (relative, not empty) put in place of the
// last segment of the base path.
std::string Merge(const Components& base, std::string_view reference_path) {
  if (base.authority && base.path.empty()) {
    return "/" + std::string(reference_path);
  }
  const size_t slash = base.path.rfind('/');
  if (slash == std::string::npos) return std::string(reference_path);
  return base.path.substr(0, slash + 1) + std::string(reference_path);
}

// Drops the last segment of `output` and the "/" before it.
void DropLastSegment(std::string& output) {
  const size_t slash = output.rfind('/');
  output.erase(slash == std::string::npos ? 0 : slash);
}

}  // namespace

void AppendPercentEncoded(std::string& out, std::string_view text,
                          Encoding encoding) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && encoding.keep_escapes && i + 2 < text.size() &&
        IsAsciiHexDigit(text[i + 1]) && IsAsciiHexDigit(text[i + 2])) {
      out += '%';
      out += ToUpperAscii(text[i + 1]);
      out += ToUpperAscii(text[i + 2]);
      i += 2;
    } else if (c == ' ' && encoding.blank_as_plus) {
      out += '+';
    } else if (c != '%' && encoding.allowed(c)) {
      out += c;
    } else {
      AppendPercentEscape(static_cast<uint8_t>(c), out);
    }
  }
}

std::string RemoveDotSegments(std::string_view path) {
  std::string output;
  std::string_view input = path;
  while (!input.empty()) {
    if (input.starts_with("../")) {  // A
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {  // B
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../")) {  // C
      input.remove_prefix(3);
      DropLastSegment(output);
    } else if (input == "/..") {
      input = "/";
      DropLastSegment(output);
    } else if (input == "." || input == "..") {  // D
      input = {};
    } else {  // E: the first segment, with the "/" before it
      const size_t end = input.find('/', input.starts_with('/') ? 1 : 0);
      output += input.substr(0, end);
      input.remove_prefix(end == std::string_view::npos ? input.size() : end);
    }
  }
  return output;
}

Components Resolve(const Components& base, const Components& reference) {
  Components target;
  target.fragment = reference.fragment;
  if (reference.scheme) {
    target.scheme = reference.scheme;
    target.authority = reference.authority;
    target.path = RemoveDotSegments(reference.path);
    target.query = reference.query;
    return target;
  }
  target.scheme = base.scheme;
  if (reference.authority) {
    target.authority = reference.authority;
    target.path = RemoveDotSegments(reference.path);
    target.query = reference.query;
    return target;
  }
  target.authority = base.authority;
  if (reference.path.empty()) {
    target.path = base.path;
    target.query = reference.query ? reference.query : base.query;
    return target;
  }
  target.path = RemoveDotSegments(reference.path.starts_with('/')
                                      ? reference.path
                                      : Merge(base, reference.path));
  target.query = reference.query;
  return target;
}

std::string Recompose(const Components& components) {
  std::string text;
  if (components.scheme) text += *components.scheme + ":";
  if (components.authority) text += "//" + *components.authority;
  text += components.path;
  if (components.query) text += "?" + *components.query;
  if (components.fragment) text += "#" + *components.fragment;
  return text;
}

std::string RequestForm(const Components& url) {
  std::string text;
  if (url.scheme) text += ToLowerAscii(*url.scheme) + ":";
  if (url.authority) text += "//" + *url.authority;
  const std::string path = RemoveDotSegments(url.path);
  if (path.empty() && url.authority) text += '/';
  text += PathPrefix(url.authority.has_value(), path);
  AppendPercentEncoded(text, path,
                       {.allowed = IsPathChar, .keep_escapes = true});
  if (url.query) {
    text += '?';
    AppendPercentEncoded(
        text, *url.query,
        {.allowed = IsQueryChar, .blank_as_plus = true, .keep_escapes = true});
  }
  return text;
}

}  // namespace varquil::url
