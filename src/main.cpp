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

namespace {

using namespace varquil;

// Ends the process as a writer in a pipeline ends when its reader has gone
// away: killed by SIGPIPE, without a message (the shell shows status 141,
// as for cat). Status 1 in case the signal cannot be delivered.
int EndWithBrokenPipe() {
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe_only, nullptr);
  std::raise(SIGPIPE);
  return 1;
}

// The exit status after the last write to standard output, or after a
// fatal error: the fatal line is written, except when standard output's
// reader has gone away.
int Finish(const Result<void>& done) {
  if (done) return 0;
  if (driver::IsStdoutClosed(done.error())) return EndWithBrokenPipe();
  Log(done.error().message);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A peer that closes a socket must not kill us by signal: the socket's
  // write fails instead, and so does a write to a standard output whose
  // reader has gone away, which Finish then ends as SIGPIPE would have.
  std::signal(SIGPIPE, SIG_IGN);
  report::SetColours(report::ColoursFromEnvironment(Environment::System()));

  cli::Command command = cli::VarquilCommand();
  std::vector<std::string> args(argv + 1, argv + argc);

  {
    // Completion answers cover the help flag too.
    cli::Command with_help = command;
    cli::AddHelpFlag(with_help);
    if (auto request = cli::FindCompletionRequest(with_help, args)) {
      return Finish(driver::WriteToStdout(
          STDOUT_FILENO, cli::AnswerCompletionRequest(with_help, *request)));
    }
  }

  cli::AddHelpFlag(command);
  Result<cli::CommandLine> line = cli::Parse(command, args);
  if (!line) {
    const std::string& message = line.error().message;
    (void)WriteAll(STDERR_FILENO, cli::ErrorReport(command, message));
    Log("Error executing command: " + message);
    return 1;
  }
  if (line->flags.GetBool("help")) {
    return Finish(driver::WriteToStdout(STDOUT_FILENO, cli::HelpText(command)));
  }
  return Finish(driver::Run(line->flags, line->items));
}
