/*
 * Locates the generated certificates and the seed corpora and reads whole files for the tests.
 */
#include "x509/cert_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <system_error>

#include "support/script_fixtures.h"

namespace varquil::testing {
namespace fs = std::filesystem;

std::optional<Bytes> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string ReadFileText(const fs::path& path) {
  // A file that cannot be opened reads as empty text.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path CertDir() {
  // Kept in a static, so the lookup happens once per process.
  static const fs::path dir =
      ScriptFixtureDir("tests/x509/make_certs.sh", "tests/x509");
  return dir;
}

std::optional<fs::path> CorporaDir() {
  // An empty variable counts as unset. A value that is set is returned without checking that the
  // directory exists.
  if (const char* env = std::getenv("VARQUIL_CORPORA"); env && *env) {
    return fs::path(env);
  }
  const fs::path beside =
      fs::path(VARQUIL_SOURCE_DIR).parent_path() / "shared/corpora";
  if (fs::is_directory(beside)) return beside;
  return std::nullopt;
}

}  // namespace varquil::testing
