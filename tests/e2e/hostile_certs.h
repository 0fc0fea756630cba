#ifndef VARQUIL_TESTS_E2E_HOSTILE_CERTS_H_
#define VARQUIL_TESTS_E2E_HOSTILE_CERTS_H_

// What the end-to-end tests against hostile peers share: the python3 that
// runs their servers and the certificates of make_hostile_certs.sh.

#include <filesystem>
#include <string>

#include "support/script_fixtures.h"

namespace varquil::testing {

inline std::string Python() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3"
                                                     : "python3";
}

// The certificates of make_hostile_certs.sh, made once per build tree.
inline std::filesystem::path HostileCerts() {
  static const std::filesystem::path dir =
      ScriptFixtureDir("tests/e2e/make_hostile_certs.sh", "tests/hostile");
  return dir;
}

}  // namespace varquil::testing

#endif  // VARQUIL_TESTS_E2E_HOSTILE_CERTS_H_
