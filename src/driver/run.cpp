#include "driver/run.h"

namespace varquil::driver {

Result<void> Run(const cli::FlagSet&, const std::vector<std::string>&) {
  return {};
}

}  // namespace varquil::driver
