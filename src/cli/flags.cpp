/*
 * Stores flag values as text under their long names and interprets them only when they are read.
 */
#include "cli/flags.h"

#include <array>

namespace varquil::cli {

void FlagSet::Set(std::string long_name, std::string value) {
  // A later value for the same name replaces the earlier one, so a stored default can be
  // overridden.
  values_[std::move(long_name)] = std::move(value);
}

bool FlagSet::GetBool(std::string_view long_name) const {
  static constexpr std::array<std::string_view, 6> kTrue = {
      "1", "t", "T", "TRUE", "true", "True"};
  auto it = values_.find(long_name);
  if (it == values_.end()) return false;
  for (std::string_view t : kTrue) {
    if (it->second == t) return true;
  }
  return false;
}

std::string FlagSet::GetString(std::string_view long_name) const {
  auto it = values_.find(long_name);
  return it == values_.end() ? std::string() : it->second;
}

}  // namespace varquil::cli
