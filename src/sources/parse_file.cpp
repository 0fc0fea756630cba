#include "sources/parse_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "encoding/base64.h"
#include "encoding/pem.h"
#include "log/log.h"
#include "pkcs/pkcs12.h"
#include "pkcs/pkcs7.h"
#include "x509/parse_certificate.h"

namespace varquil::sources {
namespace {

constexpr std::string_view kCertificateLabel = "CERTIFICATE";

void Append(x509::CertificateList* from, x509::CertificateList* to) {
  // A large container usually comes alone: its list is taken whole.
  if (to->empty()) {
    *to = std::move(*from);
    return;
  }
  to->reserve(to->size() + from->size());
  for (x509::Certificate& certificate : *from) {
    to->push_back(std::move(certificate));
  }
}

// The body of a "CERTIFICATE" block: one DER certificate, else PKCS#7 with
// at least one certificate, else PKCS#12. Logs when none of them fits. The
// certificates keep their encodings in the body's buffer.
void DecodeCertificateBlock(std::shared_ptr<const Bytes> body,
                            std::string_view password,
                            const pkcs::Pkcs12Limits& pkcs12_limits,
                            x509::CertificateList* found) {
  Result<x509::Certificate> certificate = x509::ParseCertificate(*body, body);
  if (certificate) {
    found->push_back(std::move(*certificate));
    return;
  }
  Result<x509::CertificateList> pkcs7 = pkcs::ParsePkcs7(*body, body);
  if (pkcs7 && !pkcs7->empty()) {
    Append(&*pkcs7, found);
    return;
  }
  Result<pkcs::Pkcs12Contents> pkcs12 =
      pkcs::DecodePkcs12(*body, password, pkcs12_limits);
  if (pkcs12) {
    found->push_back(std::move(pkcs12->leaf));
    return;
  }
  // A PKCS#7 container that held no certificate is no error of its own.
  const std::string pkcs7_message =
      pkcs7 ? std::string("<nil>") : pkcs7.error().message;
  Log(fmt::format("Err: Failed to parse certificate: [{} {} {}]",
                  certificate.error().message, pkcs7_message,
                  pkcs12.error().message));
}

// Everything one layer of data yields without unwrapping base64: its PEM
// blocks, then the data as one DER certificate, as PKCS#7 and as PKCS#12.
// Certificates read from the data itself keep their encodings in the
// buffer `owner` keeps alive, when there is one; else each copies its own.
x509::CertificateList ParseLayer(ByteView data,
                                 const std::shared_ptr<const Bytes>& owner,
                                 std::string_view password,
                                 const pkcs::Pkcs12Limits& pkcs12_limits) {
  // All blocks are found before the first one is decoded. Their bodies stay
  // base64 until their turn comes, so a large bundle is never held decoded
  // in full beside the certificates made from it.
  std::vector<encoding::PemLocation> blocks;
  for (ByteView rest = data; !rest.empty();) {
    std::optional<encoding::PemLocation> block = encoding::LocatePemBlock(rest);
    if (!block) break;
    rest = block->rest;
    blocks.push_back(std::move(*block));
  }

  // Room for a record per "CERTIFICATE" block, so that a bundle's records
  // are not moved again and again as the list grows. A block may yield
  // nothing, so the room is capped at the size of the text itself: a file
  // of empty blocks does not reserve a record for each.
  const auto certificate_blocks = static_cast<size_t>(std::ranges::count(
      blocks, kCertificateLabel, &encoding::PemLocation::label));
  x509::CertificateList found;
  found.reserve(
      std::min(certificate_blocks, data.size() / sizeof(x509::Certificate)));
  for (const encoding::PemLocation& block : blocks) {
    if (block.label == kCertificateLabel) {
      // LocatePemBlock has checked the body.
      DecodeCertificateBlock(
          std::make_shared<const Bytes>(
              *encoding::DecodeBase64IgnoringBlanks(block.body_text)),
          password, pkcs12_limits, &found);
    } else {
      Log("Err: Unsupported PEM block type: " + std::string(block.label));
    }
  }

  // The whole data in each binary form; failures here say nothing.
  if (Result<x509::Certificate> certificate =
          x509::ParseCertificate(data, owner)) {
    found.push_back(std::move(*certificate));
  }
  if (Result<x509::CertificateList> pkcs7 = pkcs::ParsePkcs7(data, owner)) {
    Append(&*pkcs7, &found);
  }
  if (Result<pkcs::Pkcs12Contents> pkcs12 =
          pkcs::DecodePkcs12(data, password, pkcs12_limits)) {
    found.push_back(std::move(pkcs12->leaf));
  }
  return found;
}

}  // namespace

namespace {

// ParseFile over `data`, which is the whole of `owned` when the caller
// handed its bytes over. Records then share that buffer, and it is let go
// once a decoded layer replaces it unless a record holds it, so a large
// base64 file is not held beside its decoded text.
Result<x509::CertificateList> ParseLayers(std::shared_ptr<const Bytes> owned,
                                          ByteView data,
                                          std::string_view password) {
  // Each layer of base64 is unwrapped in turn rather than by a nested call.
  // A layer decodes to at most three quarters of its size, so the loop ends
  // and all the layers together cost about four passes over the data.
  // The bytes that `data` points into, when they are ours.
  std::shared_ptr<const Bytes> layer = std::move(owned);
  // One iteration budget for every PKCS#12 store in the data, blocks and
  // layers included, so that many stores cannot add up to hours of key
  // derivation.
  int64_t pkcs12_budget = pkcs::kPkcs12IterationBudget;
  pkcs::Pkcs12Limits pkcs12_limits;
  pkcs12_limits.iteration_budget = &pkcs12_budget;
  while (true) {
    x509::CertificateList found =
        ParseLayer(data, layer, password, pkcs12_limits);
    Result<Bytes> decoded = encoding::DecodeBase64(data);
    if (!decoded) {
      if (!found.empty()) return found;
      return MakeError("Failed to parse certificate: " +
                       decoded.error().message);
    }
    // Only empty data, or data of nothing but line breaks, decodes to zero
    // bytes; decoding those again would start over without end.
    if (decoded->empty()) return x509::CertificateList{};
    // What this layer found gives way to what the decoded bytes hold.
    layer = std::make_shared<const Bytes>(std::move(*decoded));
    data = *layer;
  }
}

}  // namespace

Result<x509::CertificateList> ParseFile(ByteView data,
                                        std::string_view password) {
  return ParseLayers(nullptr, data, password);
}

Result<x509::CertificateList> ParseOwnedFile(Bytes data,
                                             std::string_view password) {
  auto owned = std::make_shared<const Bytes>(std::move(data));
  const ByteView view = *owned;
  return ParseLayers(std::move(owned), view, password);
}

}  // namespace varquil::sources
