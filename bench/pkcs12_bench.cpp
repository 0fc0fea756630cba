// DecodePkcs12 on a store of one key and 64 certificates, encrypted the way
// openssl 3 does by default (PBES2 with AES-256-CBC, SHA-256 MAC, 2048
// iterations everywhere), with the right and with a wrong password.
//
// The goal: a wrong password costs one MAC derivation and nothing more, so
// the wrong-password time stays near a third of the right-password time
// (MAC, certificates, key: three derivations) however many bags the store
// holds.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdlib>

#include "base/bytes.h"
#include "pkcs/pkcs12.h"

namespace {

using varquil::Bytes;

constexpr int kCertificates = 64;

// A self-signed P-256 certificate for `key`, valid from 2020 to 2049
// whatever the day it is made on.
X509* MakeCertificate(EVP_PKEY* key) {
  X509* certificate = X509_new();
  X509_set_version(certificate, X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  ASN1_TIME_set_string_X509(X509_getm_notBefore(certificate),
                            "20200101000000Z");
  ASN1_TIME_set_string_X509(X509_getm_notAfter(certificate), "20491231235959Z");
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(
      name, "CN", MBSTRING_ASC,
      reinterpret_cast<const unsigned char*>("bench.varquil.test"), -1, -1, 0);
  X509_set_issuer_name(certificate, name);
  X509_sign(certificate, key, EVP_sha256());
  return certificate;
}

const Bytes& Store() {
  static const Bytes store = [] {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* leaf = MakeCertificate(key);
    STACK_OF(X509)* others = sk_X509_new_null();
    for (int i = 1; i < kCertificates; ++i) {
      X509_up_ref(leaf);
      sk_X509_push(others, leaf);
    }
    PKCS12* p12 = PKCS12_create("secret", "bench", key, leaf, others, 0, 0,
                                2048, 2048, 0);
    if (p12 == nullptr) std::abort();
    unsigned char* der = nullptr;
    const int length = i2d_PKCS12(p12, &der);
    Bytes bytes(der, der + length);
    OPENSSL_free(der);
    PKCS12_free(p12);
    sk_X509_pop_free(others, X509_free);
    X509_free(leaf);
    EVP_PKEY_free(key);
    return bytes;
  }();
  return store;
}

void BM_RightPassword(benchmark::State& state) {
  const Bytes& store = Store();
  for (auto _ : state) {
    auto contents = varquil::pkcs::DecodePkcs12(store, "secret");
    if (!contents) state.SkipWithError(contents.error().message.c_str());
    benchmark::DoNotOptimize(contents);
  }
}
BENCHMARK(BM_RightPassword)->Unit(benchmark::kMillisecond);

void BM_WrongPassword(benchmark::State& state) {
  const Bytes& store = Store();
  for (auto _ : state) {
    auto contents = varquil::pkcs::DecodePkcs12(store, "wrong");
    if (contents) state.SkipWithError("a wrong password opened the store");
    benchmark::DoNotOptimize(contents);
  }
}
BENCHMARK(BM_WrongPassword)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
