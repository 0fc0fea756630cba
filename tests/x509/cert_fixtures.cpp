#include "x509/cert_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <system_error>

namespace varquil::testing {
namespace fs = std::filesystem;

std::optional<Bytes> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string ReadFileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path CertDir() {
  static const fs::path dir = []() -> fs::path {
    const fs::path script =
        fs::path(VARQUIL_SOURCE_DIR) / "tests/x509/make_certs.sh";
    const size_t hash = std::hash<std::string>()(ReadFileText(script));
    const fs::path base = fs::path(VARQUIL_BINARY_DIR) / "tests/x509";
    const fs::path final_dir = base / ("certs-" + std::to_string(hash));
    if (fs::exists(final_dir / "done")) return final_dir;

    // Build in a private directory, then move it into place in one step.
    const fs::path scratch = base / ("certs-tmp-" + std::to_string(::getpid()));
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    fs::create_directories(scratch);
    const std::string command =
        "bash '" + script.string() + "' '" + scratch.string() + "'";
    if (std::system(command.c_str()) != 0) {
      ADD_FAILURE() << "make_certs.sh failed: " << command;
      return {};
    }
    std::ofstream(scratch / "done") << "ok\n";
    fs::rename(scratch, final_dir, ignored);
    if (ignored) fs::remove_all(scratch, ignored);  // another process won
    return final_dir;
  }();
  return dir;
}

std::optional<fs::path> CorporaDir() {
  if (const char* env = std::getenv("VARQUIL_CORPORA"); env && *env) {
    return fs::path(env);
  }
  const fs::path beside =
      fs::path(VARQUIL_SOURCE_DIR).parent_path() / "shared/corpora";
  if (fs::is_directory(beside)) return beside;
  return std::nullopt;
}

}  // namespace varquil::testing
