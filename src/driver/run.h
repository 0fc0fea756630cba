#ifndef VARQUIL_DRIVER_RUN_H_
#define VARQUIL_DRIVER_RUN_H_

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/flags.h"

namespace varquil::driver {

// Handles the items in order: reads standard input, a file, or a TLS
// server, and writes each item's rendered report to standard output. An
// error is fatal: the caller writes its message as the fatal log line and
// exits with status 1.
[[nodiscard]] Result<void> Run(const cli::FlagSet& flags,
                               const std::vector<std::string>& items);

}  // namespace varquil::driver

#endif  // VARQUIL_DRIVER_RUN_H_
