#ifndef VARQUIL_CLI_FLAGS_H_
#define VARQUIL_CLI_FLAGS_H_

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace varquil::cli {

// The parsed flag values, by long name, as the texts the parser stored
// (defaults included).
class FlagSet {
 public:
  void Set(std::string long_name, std::string value);
  // False when the flag is unknown or its value is not a boolean.
  bool GetBool(std::string_view long_name) const;
  // Empty when the flag is unknown.
  std::string GetString(std::string_view long_name) const;

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace varquil::cli

#endif  // VARQUIL_CLI_FLAGS_H_
