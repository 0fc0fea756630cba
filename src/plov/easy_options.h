#ifndef VARQUIL_PLOV_EASY_OPTIONS_H_
#define VARQUIL_PLOV_EASY_OPTIONS_H_

#include <curl/curl.h>

#include <optional>
#include <string_view>
#include <type_traits>

#include "base/error.h"
#include "plov/curl_api.h"

namespace varquil::plov {

// Whether a value of type T is what `kOption` takes. curl_easy_setopt is
// variadic, so a value of another type would be read wrongly; libcurl
// numbers its options by the kind of value (CURLOPTTYPE_* in curl.h).
template <CURLoption kOption, typename T>
constexpr bool TakesValue() {
  constexpr long id = kOption;
  if constexpr (id < CURLOPTTYPE_OBJECTPOINT) {
    return std::is_same_v<T, long>;
  } else if constexpr (id < CURLOPTTYPE_FUNCTIONPOINT) {
    return std::is_pointer_v<T> &&
           !std::is_function_v<std::remove_pointer_t<T>>;
  } else if constexpr (id < CURLOPTTYPE_OFF_T) {
    return std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>;
  } else if constexpr (id < CURLOPTTYPE_BLOB) {
    return std::is_same_v<T, curl_off_t>;
  } else {
    return std::is_same_v<T, curl_blob*>;
  }
}

// Sets options on one easy handle and keeps the first refusal; once one is
// refused the rest are not set. Options are set with VARQUIL_SET_OPTION,
// which names them.
class OptionSetter {
 public:
  explicit OptionSetter(CURL* easy) : easy_(easy) {}

  template <CURLoption kOption, typename T>
  void Set(std::string_view name, T value) {
    static_assert(TakesValue<kOption, T>(), "not the type this option takes");
    if (failure_) return;
    if (CURLcode code = LoadedCurl().easy_setopt(easy_, kOption, value);
        code != CURLE_OK) {
      Refused(name, code);
    }
  }

  // "libcurl refused CURLOPT_X: " and libcurl's reason: an option that the
  // installed libcurl does not know, a value it does not take.
  [[nodiscard]] Result<void> result() const;

 private:
  void Refused(std::string_view name, CURLcode code);

  CURL* easy_;
  std::optional<Error> failure_;
};

}  // namespace varquil::plov

// Sets the libcurl option `option` (a CURLOPT_* name) to `value` with the
// OptionSetter `setter`. A macro, as curl's own tool has one, for the one
// thing a function cannot do: give the error the option's name.
#define VARQUIL_SET_OPTION(setter, option, value) \
  (setter).Set<option>(#option, value)

#endif  // VARQUIL_PLOV_EASY_OPTIONS_H_
