#include <string>
#include <vector>

#include "driver/run.h"
#include "log/log.h"

int main(int argc, char** argv) {
  std::vector<std::string> items(argv + 1, argv + argc);
  varquil::cli::FlagSet flags;
  if (auto done = varquil::driver::Run(flags, items); !done) {
    varquil::Log(done.error().message);
    return 1;
  }
  return 0;
}
