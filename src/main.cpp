#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "base/environment.h"
#include "base/write_all.h"
#include "cli/command.h"
#include "cli/completion.h"
#include "cli/varquil_command.h"
#include "driver/run.h"
#include "log/log.h"
#include "report/report_tree.h"

int main(int argc, char** argv) {
  using namespace varquil;
  // A reader that goes away must not kill us by signal; writes then fail and
  // are ignored, and the exit status stays the one the run earns.
  std::signal(SIGPIPE, SIG_IGN);
  report::SetColours(report::ColoursFromEnvironment(Environment::System()));

  cli::Command command = cli::VarquilCommand();
  std::vector<std::string> args(argv + 1, argv + argc);

  {
    // Completion answers cover the help flag too.
    cli::Command with_help = command;
    cli::AddHelpFlag(with_help);
    if (auto request = cli::FindCompletionRequest(with_help, args)) {
      WriteAll(STDOUT_FILENO,
               cli::AnswerCompletionRequest(with_help, *request));
      return 0;
    }
  }

  cli::AddHelpFlag(command);
  Result<cli::CommandLine> line = cli::Parse(command, args);
  if (!line) {
    const std::string& message = line.error().message;
    WriteAll(STDERR_FILENO, cli::ErrorReport(command, message));
    Log("Error executing command: " + message);
    return 1;
  }
  if (line->flags.GetBool("help")) {
    WriteAll(STDOUT_FILENO, cli::HelpText(command));
    return 0;
  }
  if (Result<void> done = driver::Run(line->flags, line->items); !done) {
    Log(done.error().message);
    return 1;
  }
  return 0;
}
