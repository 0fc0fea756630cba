#ifndef VARQUIL_PLOV_REQUEST_H_
#define VARQUIL_PLOV_REQUEST_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "plov/client.h"
#include "plov/response.h"

namespace varquil::plov {

inline constexpr std::string_view kDefaultUserAgent = "Dornab PLOV/1.0";

using QueryMap = std::map<std::string, std::vector<std::string>>;

// A request record. The caller owns it and uses it from one thread;
// Execute completes it in place (URL with the query, Header with the
// default User-Agent, Client with the default client).
struct PRequest {
  std::string URL;
  std::string Method;
  // Null: Execute stores the default client here.
  std::shared_ptr<HttpClient> Client;
  std::optional<std::map<std::string, std::string>> Header;
  std::optional<QueryMap> Query;
  std::optional<Bytes> Body;
  // Errors recorded while the request was put together.
  std::vector<Error> Errors;

  // The first of: recorded Errors (as MultipleErrors), an empty URL or one
  // starting with "?", a method other than GET, POST, PUT, DELETE and PATCH
  // (as InvalidFieldError). Changes nothing.
  [[nodiscard]] Result<void> Validate() const;

  // Validates, completes and sends the request. After a validation error
  // nothing is sent and the record is unchanged. Any status code is a
  // response; errors are "parse \"URL\": reason" for a URL that does not
  // parse, else the client's "Get \"URL\": cause".
  [[nodiscard]] Result<PResponse> Execute();

  // Sets name to value, creating the Header map when there is none; a value
  // under the same exact name is replaced.
  void addHeader(std::string name, std::string value);
};

// A request with `method` and `url` set and every other field empty.
PRequest NewRequest(std::string method, std::string url);
PRequest GetRequest(std::string url);

// "a=1&a=3&b=2": one pair per value, names in ascending byte order, values
// in their stored order, form-encoded ("+" for a blank).
std::string EncodeQuery(const QueryMap& query);

}  // namespace varquil::plov

#endif  // VARQUIL_PLOV_REQUEST_H_
