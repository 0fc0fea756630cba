#ifndef VARQUIL_CLI_VARQUIL_COMMAND_H_
#define VARQUIL_CLI_VARQUIL_COMMAND_H_

#include "cli/command.h"

namespace varquil::cli {

// The varquil command with its four flags, before the help flag is added.
Command VarquilCommand();

}  // namespace varquil::cli

#endif  // VARQUIL_CLI_VARQUIL_COMMAND_H_
