#ifndef VARQUIL_TESTS_SOURCES_DECODE_FIXTURES_H_
#define VARQUIL_TESTS_SOURCES_DECODE_FIXTURES_H_

// Access to the decoding fixtures that fixtures/make_fixtures.sh makes in
// the build tree, and capture of the log lines a call writes.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "gtest/gtest.h"
#include "support/run_binary.h"

namespace varquil::testing {

inline std::string FixturePath(std::string_view name) {
  return std::string(VARQUIL_DECODE_FIXTURES) + "/" + std::string(name);
}

// The whole file; fails the test when it cannot be read.
inline Bytes ReadFixture(std::string_view name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << name;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::string ReadFixtureText(std::string_view name) {
  const Bytes bytes = ReadFixture(name);
  return std::string(AsText(bytes));
}

// The certificates openssl listed for a container, in its order:
// PREFIX.expect.0.der, PREFIX.expect.1.der, ...
inline std::vector<Bytes> ExpectedCertificates(std::string_view prefix) {
  std::vector<Bytes> certificates;
  for (int i = 0;; ++i) {
    const std::string name =
        std::string(prefix) + ".expect." + std::to_string(i) + ".der";
    if (access(FixturePath(name).c_str(), R_OK) != 0) break;
    certificates.push_back(ReadFixture(name));
  }
  EXPECT_FALSE(certificates.empty()) << "no expected certificates " << prefix;
  return certificates;
}

// Redirects standard error into a temporary file while it lives; Lines()
// gives what was written there, one log line per element, prefixes removed.
class LogCapture {
 public:
  LogCapture() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~LogCapture() {
    Restore();
    std::fclose(file_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() {
    Restore();
    std::string text;
    std::rewind(file_);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) {
      text.append(buffer, n);
    }
    std::vector<std::string> lines;
    const std::string stripped = StripLogPrefixes(text);
    std::string_view rest = stripped;
    while (!rest.empty()) {
      const size_t lf = rest.find('\n');
      lines.emplace_back(rest.substr(0, lf));
      rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    }
    return lines;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }

  std::FILE* file_;
  int saved_;
};

}  // namespace varquil::testing

#endif  // VARQUIL_TESTS_SOURCES_DECODE_FIXTURES_H_
