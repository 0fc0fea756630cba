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

// Where the certificates of one layer go: into a list, or, for a caller
// that uses only the first, the first kept and the others counted and let
// go at once, so that a large bundle never stands as records in memory.
class Found {
 public:
  explicit Found(bool first_only) : first_only_(first_only) {}

  size_t count() const { return count_; }

  // Room for `expected` records, when all are kept.
  void Reserve(size_t expected) {
    if (!first_only_) list_.reserve(expected);
  }

  void Add(x509::Certificate certificate) {
    ++count_;
    if (!first_only_ || list_.empty()) list_.push_back(std::move(certificate));
  }

  // What `part` found, after what this one found.
  void Add(Found part) {
    count_ += part.count_;
    if (first_only_) {
      if (list_.empty() && !part.list_.empty()) {
        list_.push_back(std::move(part.list_.front()));
      }
      return;
    }
    // A large container usually comes alone: its list is taken whole.
    if (list_.empty()) {
      list_ = std::move(part.list_);
      return;
    }
    list_.reserve(list_.size() + part.list_.size());
    for (x509::Certificate& certificate : part.list_) {
      list_.push_back(std::move(certificate));
    }
  }

  // The certificates of `data` read as PKCS#7, in a Found of their own, so
  // that those read before a certificate that fails the container are not
  // counted. When only the first is kept, the records hold copies of their
  // own encodings: the first must not keep a whole bundle's buffer alive.
  Result<Found> ReadPkcs7(ByteView data,
                          const std::shared_ptr<const Bytes>& owner) const {
    Found part(first_only_);
    Result<size_t> read =
        pkcs::ReadPkcs7(data, first_only_ ? nullptr : owner,
                        [&part](x509::Certificate certificate) {
                          part.Add(std::move(certificate));
                        });
    if (!read) return std::unexpected(std::move(read.error()));
    return part;
  }

  // Every certificate found, or the first alone when only that is kept.
  x509::CertificateList Take() && { return std::move(list_); }

 private:
  bool first_only_;
  size_t count_ = 0;
  x509::CertificateList list_;
};

// The body of a "CERTIFICATE" block: one DER certificate, else PKCS#7 with
// at least one certificate, else PKCS#12. Logs when none of them fits. The
// certificates keep their encodings in the body's buffer.
void DecodeCertificateBlock(std::shared_ptr<const Bytes> body,
                            std::string_view password,
                            const pkcs::Pkcs12Limits& pkcs12_limits,
                            Found* found) {
  Result<x509::Certificate> certificate = x509::ParseCertificate(*body, body);
  if (certificate) {
    found->Add(std::move(*certificate));
    return;
  }
  Result<Found> pkcs7 = found->ReadPkcs7(*body, body);
  if (pkcs7 && pkcs7->count() > 0) {
    found->Add(std::move(*pkcs7));
    return;
  }
  Result<pkcs::Pkcs12Contents> pkcs12 =
      pkcs::DecodePkcs12(*body, password, pkcs12_limits);
  if (pkcs12) {
    found->Add(std::move(pkcs12->leaf));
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
Found ParseLayer(ByteView data, const std::shared_ptr<const Bytes>& owner,
                 std::string_view password,
                 const pkcs::Pkcs12Limits& pkcs12_limits, bool first_only) {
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
  Found found(first_only);
  found.Reserve(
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
    found.Add(std::move(*certificate));
  }
  if (Result<Found> pkcs7 = found.ReadPkcs7(data, owner)) {
    found.Add(std::move(*pkcs7));
  }
  if (Result<pkcs::Pkcs12Contents> pkcs12 =
          pkcs::DecodePkcs12(data, password, pkcs12_limits)) {
    found.Add(std::move(pkcs12->leaf));
  }
  return found;
}

}  // namespace

namespace {

// ParseFile over `data`, which is the whole of `owned` when the caller
// handed its bytes over. Records then share that buffer, and it is let go
// once a decoded layer replaces it unless a record holds it, so a large
// base64 file is not held beside its decoded text.
Result<Found> ParseLayers(std::shared_ptr<const Bytes> owned, ByteView data,
                          std::string_view password, bool first_only) {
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
    Found found = ParseLayer(data, layer, password, pkcs12_limits, first_only);
    Result<Bytes> decoded = encoding::DecodeBase64(data);
    if (!decoded) {
      if (found.count() > 0) return found;
      return MakeError("Failed to parse certificate: " +
                       decoded.error().message);
    }
    // Only empty data, or data of nothing but line breaks, decodes to zero
    // bytes; decoding those again would start over without end.
    if (decoded->empty()) return Found(first_only);
    // What this layer found gives way to what the decoded bytes hold.
    layer = std::make_shared<const Bytes>(std::move(*decoded));
    data = *layer;
  }
}

}  // namespace

Result<x509::CertificateList> ParseFile(ByteView data,
                                        std::string_view password) {
  Result<Found> found = ParseLayers(nullptr, data, password, false);
  if (!found) return std::unexpected(std::move(found.error()));
  return std::move(*found).Take();
}

Result<x509::CertificateList> ParseOwnedFile(Bytes data,
                                             std::string_view password) {
  auto owned = std::make_shared<const Bytes>(std::move(data));
  const ByteView view = *owned;
  Result<Found> found = ParseLayers(std::move(owned), view, password, false);
  if (!found) return std::unexpected(std::move(found.error()));
  return std::move(*found).Take();
}

Result<FirstCertificate> ParseFirstCertificate(ByteView data,
                                               std::string_view password) {
  Result<Found> found = ParseLayers(nullptr, data, password, true);
  if (!found) return std::unexpected(std::move(found.error()));
  FirstCertificate first{.certificate = std::nullopt, .count = found->count()};
  x509::CertificateList kept = std::move(*found).Take();
  if (!kept.empty()) first.certificate = std::move(kept.front());
  return first;
}

}  // namespace varquil::sources
