#ifndef VARQUIL_PLOV_HEADERS_H_
#define VARQUIL_PLOV_HEADERS_H_

// Header names and values as this layer sends and reads them (RFC 9110
// section 5).

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varquil::plov {

// Response headers: canonical name to its values in arrival order.
using HeaderMap = std::map<std::string, std::vector<std::string>>;

// Request headers, sent in this order under these names.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// "content-type" -> "Content-Type": the first letter and every letter after
// "-" upper case, the others lower case. A name holding a byte not allowed
// in header names (a blank, for one) is returned unchanged.
std::string CanonicalHeaderKey(std::string_view name);

// A token (RFC 9110 5.6.2), as a field name must be.
bool IsHeaderName(std::string_view name);

// No control byte but horizontal tab, so the value cannot end the line.
bool IsHeaderValue(std::string_view value);

// Whether `headers` hold `name`, in any case.
bool HasHeader(const HeaderList& headers, std::string_view name);

}  // namespace varquil::plov

#endif  // VARQUIL_PLOV_HEADERS_H_
