#include "verify/trust_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>

#include "encoding/pem.h"
#include "x509/parse_certificate.h"

namespace varquil::testing {
namespace fs = std::filesystem;
namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

fs::path TrustFixtureDir() {
  static const fs::path dir = []() -> fs::path {
    const fs::path script =
        fs::path(VARQUIL_SOURCE_DIR) / "tests/verify/make_trust_fixtures.sh";
    const size_t hash = std::hash<std::string>()(ReadText(script));
    const fs::path base = fs::path(VARQUIL_BINARY_DIR) / "tests/verify";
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
      ADD_FAILURE() << "make_trust_fixtures.sh failed: " << command;
      return {};
    }
    std::ofstream(scratch / "done") << "ok\n";
    fs::rename(scratch, final_dir, ignored);
    if (ignored) fs::remove_all(scratch, ignored);  // another process won
    return final_dir;
  }();
  return dir;
}

std::string FixturePem(std::string_view name) {
  return ReadText(TrustFixtureDir() / (std::string(name) + ".pem"));
}

x509::Certificate Fixture(std::string_view name) {
  const std::string pem = FixturePem(name);
  auto block = encoding::FindPemBlock(AsBytes(pem));
  EXPECT_TRUE(block) << name;
  if (!block) return {};
  auto cert = x509::ParseCertificate(block->block.body);
  EXPECT_TRUE(cert) << name << ": " << cert.error().message;
  return cert ? *cert : x509::Certificate{};
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  path_ =
      fs::path(VARQUIL_BINARY_DIR) / "tests/verify" /
      ("tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::error_code ignored;
  fs::remove_all(path_, ignored);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempDir::Write(std::string_view name, std::string_view text) const {
  const fs::path file = path_ / name;
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
  return file.string();
}

std::string TempDir::WriteBundle(
    std::string_view name, const std::vector<std::string>& fixtures) const {
  std::string text;
  for (const std::string& fixture : fixtures) text += FixturePem(fixture);
  return Write(name, text);
}

}  // namespace varquil::testing
