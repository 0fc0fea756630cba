#ifndef VARQUIL_TESTS_VERIFY_TRUST_FIXTURES_H_
#define VARQUIL_TESTS_VERIFY_TRUST_FIXTURES_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "x509/certificate.h"

namespace varquil::testing {

// The certificates written by tests/verify/make_trust_fixtures.sh, made once
// per build tree and script version (concurrent test processes agree on one
// copy). Fails the calling test when the script fails.
std::filesystem::path TrustFixtureDir();

// The PEM text of fixture NAME (NAME.pem).
std::string FixturePem(std::string_view name);
// Fixture NAME parsed.
x509::Certificate Fixture(std::string_view name);

// A fresh empty directory under the build tree, removed with its contents
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes `text` to path()/name and returns the full path.
  std::string Write(std::string_view name, std::string_view text) const;
  // A bundle of the named fixtures, in order.
  std::string WriteBundle(std::string_view name,
                          const std::vector<std::string>& fixtures) const;

 private:
  std::filesystem::path path_;
};

}  // namespace varquil::testing

#endif  // VARQUIL_TESTS_VERIFY_TRUST_FIXTURES_H_
