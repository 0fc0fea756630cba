// The trust check's costs.
//
//   BM_LoadDefaultStore   loading this machine's default store (bundle plus
//                         directories), as the first check of a run does.
//   BM_VerifyLeaves       1,000 leaf files issued by one P-256 root: read,
//                         decode and verify each against a store holding the
//                         root. The counter openssl_ratio is this time over
//                         the time of one `openssl verify -CAfile root.pem`
//                         run over the same 1,000 files.
//   BM_ReportOneFile      `varquil --path one.pem` with the trust check on,
//                         per run: /0 with SSL_CERT_FILE naming the root
//                         alone, /1 with this machine's default store; the
//                         counter openssl_ratio is this time over the time of
//                         `openssl x509 -noout -text -in one.pem`, run in
//                         turn with it.
//
// The certificates are made here with the OpenSSL API into a temporary
// directory under the build tree.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/environment.h"
#include "base/trust_store_places.h"
#include "sources/parse_file.h"
#include "verify/trust_store_loader.h"
#include "verify/verify.h"

namespace {

namespace fs = std::filesystem;
constexpr int kLeaves = 1000;

X509* MakeCert(const std::string& subject, const std::string& issuer,
               EVP_PKEY* key, EVP_PKEY* signer, long serial, bool ca) {
  X509* cert = X509_new();
  X509_set_version(cert, X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_NAME* name = X509_NAME_new();
  X509_NAME_add_entry_by_txt(
      name, "CN", MBSTRING_UTF8,
      reinterpret_cast<const unsigned char*>(subject.c_str()), -1, -1, 0);
  X509_set_subject_name(cert, name);
  X509_NAME_free(name);
  name = X509_NAME_new();
  X509_NAME_add_entry_by_txt(
      name, "CN", MBSTRING_UTF8,
      reinterpret_cast<const unsigned char*>(issuer.c_str()), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509_NAME_free(name);
  // Valid from 2020 to 2049 whatever the day it is made on.
  ASN1_TIME_set_string_X509(X509_getm_notBefore(cert), "20200101000000Z");
  ASN1_TIME_set_string_X509(X509_getm_notAfter(cert), "20491231235959Z");
  X509_set_pubkey(cert, key);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  auto add = [&](int nid, const char* value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  };
  if (ca) {
    add(NID_basic_constraints, "critical,CA:TRUE");
    add(NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add(NID_subject_alt_name, ("DNS:" + subject).c_str());
    add(NID_ext_key_usage, "serverAuth");
  }
  X509_sign(cert, signer, EVP_sha256());
  return cert;
}

void WritePem(X509* cert, const fs::path& path) {
  FILE* file = std::fopen(path.c_str(), "w");
  PEM_write_X509(file, cert);
  std::fclose(file);
}

struct Fixture {
  fs::path dir;
  fs::path root;
  std::vector<std::string> leaves;

  ~Fixture() {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
};

// Made on first use; the directory goes when the process ends.
const Fixture& Files() {
  static Fixture f;
  static const bool made = [] {
    f.dir = fs::temp_directory_path() /
            ("varquil-trust-bench-" + std::to_string(::getpid()));
    fs::create_directories(f.dir);
    EVP_PKEY* root_key = EVP_EC_gen("P-256");
    X509* root =
        MakeCert("Bench Root", "Bench Root", root_key, root_key, 1, true);
    f.root = f.dir / "root.pem";
    WritePem(root, f.root);
    EVP_PKEY* leaf_key = EVP_EC_gen("P-256");
    for (int i = 0; i < kLeaves; ++i) {
      X509* leaf = MakeCert("leaf" + std::to_string(i) + ".bench.example",
                            "Bench Root", leaf_key, root_key, 1000 + i, false);
      const fs::path path = f.dir / ("leaf" + std::to_string(i) + ".pem");
      WritePem(leaf, path);
      f.leaves.push_back(path.string());
      X509_free(leaf);
    }
    X509_free(root);
    EVP_PKEY_free(leaf_key);
    EVP_PKEY_free(root_key);
    return true;
  }();
  (void)made;
  return f;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Wall time of one shell command, in seconds.
double TimeCommand(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

void BM_LoadDefaultStore(benchmark::State& state) {
  const auto places =
      varquil::SystemTrustStorePlaces(varquil::Environment::System());
  size_t count = 0;
  for (auto _ : state) {
    auto store = varquil::verify::LoadTrustStore(places);
    count = store ? store->size() : 0;
    benchmark::DoNotOptimize(store);
  }
  state.counters["certificates"] = static_cast<double>(count);
}
BENCHMARK(BM_LoadDefaultStore)->Unit(benchmark::kMillisecond);

void BM_VerifyLeaves(benchmark::State& state) {
  const Fixture& f = Files();
  auto roots = varquil::sources::ParseFile(
      varquil::AsBytes(ReadFile(f.root.string())), "");
  varquil::verify::TrustStore store(std::move(*roots));
  const auto now = std::chrono::system_clock::now();
  int trusted = 0;
  double ours = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    trusted = 0;
    for (const std::string& path : f.leaves) {
      const std::string pem = ReadFile(path);
      auto certs = varquil::sources::ParseFile(varquil::AsBytes(pem), "");
      if (certs && varquil::verify::Verify(certs->front(), store, now)) {
        ++trusted;
      }
    }
    ours +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
  }
  if (trusted != kLeaves) state.SkipWithError("a leaf did not verify");
  std::string command = "openssl verify -CAfile '" + f.root.string() + "'";
  for (const std::string& path : f.leaves) command += " '" + path + "'";
  command += " >/dev/null";
  double best = 1e9;
  for (int i = 0; i < 3; ++i) best = std::min(best, TimeCommand(command));
  state.counters["openssl_ms"] = best * 1e3;
  state.counters["openssl_ratio"] =
      ours / static_cast<double>(state.iterations()) / best;
}
BENCHMARK(BM_VerifyLeaves)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ReportOneFile(benchmark::State& state) {
  const Fixture& f = Files();
  const std::string binary = std::string(VARQUIL_BINARY_DIR) + "/varquil";
  const std::string varquil = "NO_COLOR=1 SSL_CERT_FILE='" + f.root.string() +
                              "' SSL_CERT_DIR=/nonexistent '" + binary +
                              "' --path '" + f.leaves[0] + "' >/dev/null 2>&1";
  const std::string openssl =
      "openssl x509 -noout -text -in '" + f.leaves[0] + "' >/dev/null";
  double ours = 0;
  double theirs = 0;
  for (auto _ : state) {
    ours += TimeCommand(varquil);
    theirs += TimeCommand(openssl);
  }
  state.counters["varquil_ms"] =
      benchmark::Counter(ours * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["openssl_ms"] =
      benchmark::Counter(theirs * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["openssl_ratio"] = ours / theirs;
}
BENCHMARK(BM_ReportOneFile)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
