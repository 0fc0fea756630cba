#ifndef VARQUIL_TESTS_X509_CERT_FIXTURES_H_
#define VARQUIL_TESTS_X509_CERT_FIXTURES_H_

#include <filesystem>
#include <optional>
#include <string>

#include "base/bytes.h"

namespace varquil::testing {

// The directory of certificates written by tests/x509/make_certs.sh. The
// script runs once per build tree and script version: its output lands in
// the build directory under a name that carries a hash of the script, and
// concurrent test processes agree on one copy. Fails the calling test (and
// returns an empty path) when the script fails.
std::filesystem::path CertDir();

// The whole content of a file; nullopt when it cannot be read.
std::optional<Bytes> ReadFileBytes(const std::filesystem::path& path);
std::string ReadFileText(const std::filesystem::path& path);

// The seed corpora shared by the fuzz targets, when this checkout has them
// (../shared/corpora beside the source tree, or $VARQUIL_CORPORA).
std::optional<std::filesystem::path> CorporaDir();

}  // namespace varquil::testing

#endif  // VARQUIL_TESTS_X509_CERT_FIXTURES_H_
