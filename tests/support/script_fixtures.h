#ifndef VARQUIL_TESTS_SUPPORT_SCRIPT_FIXTURES_H_
#define VARQUIL_TESTS_SUPPORT_SCRIPT_FIXTURES_H_

#include <filesystem>
#include <string_view>

namespace varquil::testing {

// The output folder of a fixture script, `script` being its path below the
// source tree (e.g. "tests/x509/make_certs.sh"); the script is run with
// that folder as its one argument. It runs once per build tree and script
// version: the output lands in `build_subdir` of the build tree under a
// name that carries a hash of the script and of tests/support/issue_cert.sh,
// which the recipes source, and concurrent test processes
// agree on one copy. Fails the calling test (and returns an empty path)
// when the script fails.
std::filesystem::path ScriptFixtureDir(std::string_view script,
                                       std::string_view build_subdir);

}  // namespace varquil::testing

#endif  // VARQUIL_TESTS_SUPPORT_SCRIPT_FIXTURES_H_
