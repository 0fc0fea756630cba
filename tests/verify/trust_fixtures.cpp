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
#include "support/script_fixtures.h"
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
  static const fs::path dir =
      ScriptFixtureDir("tests/verify/make_trust_fixtures.sh", "tests/verify");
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
