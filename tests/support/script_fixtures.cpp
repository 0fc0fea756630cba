/*
 * Runs a fixture script through bash and caches its output directory under a name derived from the
 * contents of the scripts. ScriptFixtureDir hashes the texts, returns at once when a finished
 * directory exists, and otherwise builds in a scratch directory and renames that into place.
 */
#include "support/script_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>

namespace varquil::testing {

namespace fs = std::filesystem;

constexpr std::string_view kIssueCertScript = "tests/support/issue_cert.sh";

fs::path ScriptFixtureDir(std::string_view script,
                          std::string_view build_subdir) {
  const fs::path script_path = fs::path(VARQUIL_SOURCE_DIR) / script;
  std::ostringstream text;
  text << std::ifstream(script_path, std::ios::binary).rdbuf();
  // The recipes issue their certificates through this one.
  text << std::ifstream(fs::path(VARQUIL_SOURCE_DIR) / kIssueCertScript,
                        std::ios::binary)
              .rdbuf();
  const size_t hash = std::hash<std::string>()(text.str());
  const fs::path base = fs::path(VARQUIL_BINARY_DIR) / build_subdir;
  const fs::path final_dir = base / ("certs-" + std::to_string(hash));
  if (fs::exists(final_dir / "done")) return final_dir;

  // Build in a private directory, then move it into place in one step.
  const fs::path scratch = base / ("certs-tmp-" + std::to_string(::getpid()));
  // A process with the same id may have left a partial directory behind.
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  fs::create_directories(scratch);
  const std::string command =
      "bash '" + script_path.string() + "' '" + scratch.string() + "'";
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << script << " failed: " << command;
    return {};
  }
  // Written last, before the rename, so a directory that holds "done" comes from a script that
  // succeeded.
  std::ofstream(scratch / "done") << "ok\n";
  fs::rename(scratch, final_dir, ignored);
  // Renaming onto a directory that already has files in it fails.
  if (ignored) fs::remove_all(scratch, ignored);  // another process won
  return final_dir;
}

}  // namespace varquil::testing
