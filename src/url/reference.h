#ifndef VARQUIL_URL_REFERENCE_H_
#define VARQUIL_URL_REFERENCE_H_

// What is done with URLs as written: resolving a reference against a base,
// writing components back out, and percent-encoding. Nothing here decodes
// or checks; the components come from Parse (url.h).

#include <string>
#include <string_view>

#include "url/url.h"

namespace varquil::url {

// How AppendPercentEncoded writes a text.
struct Encoding {
  // The bytes that stand as they are; every other byte becomes "%" and two
  // upper-case hexadecimal digits.
  bool (*allowed)(char);
  // A blank as "+" (the form encoding of a query) rather than "%20".
  bool blank_as_plus = false;
  // A "%" followed by two hexadecimal digits stays an escape, its digits
  // written in upper case; without this every "%" is encoded ("%25").
  bool keep_escapes = false;
};

void AppendPercentEncoded(std::string& out, std::string_view text,
                          Encoding encoding);

// RFC 3986 5.2.4: the path without its "." and ".." segments.
std::string RemoveDotSegments(std::string_view path);

// RFC 3986 5.2.2 (strict): the target of `reference` against `base`, which
// must have a scheme. The target's path has no dot segments.
Components Resolve(const Components& base, const Components& reference);

// RFC 3986 5.3: the components as one text.
std::string Recompose(const Components& components);

// An absolute URL as a request carries it: the scheme in lower case, the
// authority as written, the path without dot segments ("/" when it is empty
// after an authority), no fragment. In the path and in the query every byte
// that RFC 3986 does not allow there (a blank, a backslash, a quote, any
// byte outside ASCII, a "%" that begins no escape) is percent-encoded, a
// blank of the query as "+", and every escape is written with upper-case
// digits, so that the text is a valid URI. A path that begins with "//"
// without an authority is written after "/.", so that the text reads back
// with the same components.
std::string RequestForm(const Components& url);

}  // namespace varquil::url

#endif  // VARQUIL_URL_REFERENCE_H_
