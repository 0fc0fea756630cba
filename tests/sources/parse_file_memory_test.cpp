// How much memory ParseFile holds at once, counted through a replacement
// operator new. A file of many small PEM blocks must not make it hold far
// more than the file itself, and base64 text handed over must not be held
// beside what it decodes to.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "gtest/gtest.h"
#include "sources/base64_text.h"
#include "sources/decode_fixtures.h"
#include "sources/parse_file.h"

namespace {

std::atomic<size_t> live_bytes{0};
std::atomic<size_t> peak_bytes{0};

}  // namespace

// Each block keeps its size in front of it so that delete can count it.
void* operator new(size_t size) {
  constexpr size_t kHeader = alignof(std::max_align_t);
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  const size_t now =
      live_bytes.fetch_add(size, std::memory_order_relaxed) + size;
  size_t peak = peak_bytes.load(std::memory_order_relaxed);
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + kHeader;
}

// GCC takes the free below for a mismatch with new, and the header read for
// an access out of bounds; this new is malloc with the header in front.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#pragma GCC diagnostic ignored "-Warray-bounds"
void operator delete(void* pointer) noexcept {
  if (pointer == nullptr) return;
  constexpr size_t kHeader = alignof(std::max_align_t);
  void* block = static_cast<char*>(pointer) - kHeader;
  live_bytes.fetch_sub(*static_cast<size_t*>(block), std::memory_order_relaxed);
  std::free(block);
}
#pragma GCC diagnostic pop

void operator delete(void* pointer, size_t) noexcept {
  operator delete(pointer);
}

namespace varquil::sources {
namespace {

TEST(ParseFileMemoryTest, EmptyCertificateBlocksCostNoRecordEach) {
  std::string data;
  constexpr int kBlocks = 20000;
  for (int i = 0; i < kBlocks; ++i) {
    data += "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n";
  }
  data += "-";  // keeps the base64 step from reading the text
  const size_t before = live_bytes.load();
  peak_bytes.store(before);
  // One log line per unusable block: not wanted in the test's output.
  const int saved_stderr = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  dup2(null, STDERR_FILENO);
  const bool found = ParseFile(AsBytes(data), "").has_value();
  dup2(saved_stderr, STDERR_FILENO);
  close(null);
  close(saved_stderr);
  EXPECT_FALSE(found);
  // Besides the block list (a few words per block), nothing may be sized by
  // the number of blocks before they are decoded.
  EXPECT_LT(peak_bytes.load() - before, 4 * data.size());
}

TEST(ParseFileMemoryTest, OwnedBase64TextIsLetGoOnceDecoded) {
  const std::string chain = testing::ReadFixtureText("chain.pem");
  constexpr int kCopies = 300;
  std::string pem;
  for (int i = 0; i < kCopies; ++i) pem += chain;
  const std::string text = testing::EncodeBase64(pem, 76);

  // The peak while the text is made into bytes and parsed.
  auto peak_of = [&](auto parse) {
    const size_t before = live_bytes.load();
    peak_bytes.store(before);
    EXPECT_EQ(parse(Bytes(text.begin(), text.end())), 3u * kCopies);
    return peak_bytes.load() - before;
  };
  const size_t viewed = peak_of([](Bytes data) {
    Result<x509::CertificateList> found = ParseFile(data, "");
    return found ? found->size() : 0;
  });
  const size_t owned = peak_of([](Bytes data) {
    Result<x509::CertificateList> found = ParseOwnedFile(std::move(data), "");
    return found ? found->size() : 0;
  });
  // A caller that keeps its bytes holds the text through the records'
  // making; handed over, the text is gone before the first record.
  EXPECT_LT(owned + text.size() / 2, viewed);
}

// The issuer chain walk uses the first certificate of a body: a large
// bundle must cost about its text and one record, not a record for each
// certificate.
TEST(ParseFileMemoryTest, FirstCertificateAloneHoldsNoRecordPerCertificate) {
  const std::string chain = testing::ReadFixtureText("chain.pem");
  constexpr int kCopies = 1000;
  std::string pem;
  for (int i = 0; i < kCopies; ++i) pem += chain;
  const ByteView data = AsBytes(pem);

  const size_t before = live_bytes.load();
  peak_bytes.store(before);
  Result<x509::CertificateList> all = ParseFile(data, "");
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->size(), 3u * kCopies);
  all = x509::CertificateList{};
  const size_t all_peak = peak_bytes.load() - before;

  peak_bytes.store(live_bytes.load());
  Result<FirstCertificate> first = ParseFirstCertificate(data, "");
  const size_t first_peak = peak_bytes.load() - before;
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->count, 3u * kCopies);
  EXPECT_TRUE(first->certificate.has_value());
  // The block list is a few words per block; the records of all would be
  // several times the text.
  EXPECT_LT(first_peak, pem.size() / 2) << "all: " << all_peak;
  EXPECT_GT(all_peak, pem.size());
}

// A PKCS#7 bundle of 3000 certificates, in DER, in BER and as base64 of
// each: the walk's decoding holds one record at a time, not one for each,
// and a BER container is never converted whole beside its bytes. The
// certificate kept holds its own encoding alone, not the decoded base64
// layer that it was found in, which would stay alive with it for the rest
// of the walk.
TEST(ParseFileMemoryTest, FirstCertificateOfABundleHoldsOnlyItself) {
  const Bytes leaf = testing::ExpectedCertificates("p7").front();
  for (std::string_view file : {"p7_repeated.der", "p7_repeated.ber"}) {
    const Bytes container = testing::ReadFixture(file);
    const std::string base64 = testing::EncodeBase64(
        std::string_view(reinterpret_cast<const char*>(container.data()),
                         container.size()),
        64);
    for (const ByteView data : {ByteView(container), AsBytes(base64)}) {
      SCOPED_TRACE(std::string(file) +
                   (data.size() == container.size() ? "" : " in base64"));
      const size_t before = live_bytes.load();
      peak_bytes.store(before);
      Result<FirstCertificate> first = ParseFirstCertificate(data, "");
      const size_t peak = peak_bytes.load() - before;
      const size_t kept = live_bytes.load() - before;
      ASSERT_TRUE(first.has_value()) << first.error().message;
      EXPECT_EQ(first->count, 3000u);
      ASSERT_TRUE(first->certificate.has_value());
      EXPECT_EQ(
          Bytes(first->certificate->der.begin(), first->certificate->der.end()),
          leaf);
      // Base64 is decoded into a layer of its own, three quarters of it.
      const size_t decoded = data.size() == container.size()
                                 ? 0
                                 : container.size() + container.size() / 8;
      EXPECT_LT(peak, decoded + container.size() / 4);
      EXPECT_LT(kept, 64u << 10);
    }
  }
}

}  // namespace
}  // namespace varquil::sources
