/*
 * Turns libcurl's refusal of an option into an Error naming it, stored for result() to return
 * after the Set calls.
 */
#include "plov/easy_options.h"

#include "fmt/format.h"

namespace varquil::plov {

Result<void> OptionSetter::result() const {
  if (failure_) return std::unexpected(*failure_);
  return {};
}

void OptionSetter::Refused(std::string_view name, CURLcode code) {
  failure_ = Error{fmt::format("libcurl refused {}: {}", name,
                               LoadedCurl().easy_strerror(code))};
}

}  // namespace varquil::plov
