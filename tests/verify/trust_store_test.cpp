// The anchor index: what it holds and how it finds issuers by subject.

#include "verify/trust_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "verify/trust_fixtures.h"

namespace varquil::verify {
namespace {

using ::testing::ElementsAre;
using varquil::testing::Fixture;

TEST(TrustStoreTest, IndexBySubjectKeepsStoreOrder) {
  std::vector<x509::Certificate> certs = {Fixture("twin_a"), Fixture("root"),
                                          Fixture("twin_b"), Fixture("twin_a")};
  TrustStore store(std::move(certs));
  EXPECT_EQ(store.size(), 3u);
  const x509::Certificate leaf = Fixture("twin_leaf_b");
  EXPECT_THAT(store.IndicesWithSubject(leaf.issuer.tlv), ElementsAre(0u, 2u));
  EXPECT_TRUE(store.IndicesWithSubject(leaf.subject.tlv).empty());
}

// A certificate read from the store points into the encoding the store
// holds, and a copy of the record keeps that encoding alive after the
// store is gone.
TEST(TrustStoreTest, CopyOfAStoreCertificateOutlivesTheStore) {
  const x509::Certificate root = Fixture("root");
  std::optional<TrustStore> store(
      std::vector<Bytes>{Bytes(root.der.begin(), root.der.end())});
  ASSERT_EQ(store->size(), 1u);
  const x509::Certificate* held = store->CertificateAt(0);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(store->CertificateAt(0), held);
  const std::span<const size_t> by_subject =
      store->IndicesWithSubject(held->subject.tlv);
  EXPECT_THAT(by_subject, ElementsAre(0u));
  const x509::Certificate copy = *held;
  store.reset();
  EXPECT_TRUE(copy.der == root.der);
  EXPECT_TRUE(std::ranges::equal(copy.subject.tlv, root.subject.tlv));
  EXPECT_EQ(copy.subject.rdns.back().front().value_text,
            root.subject.rdns.back().front().value_text);
}

}  // namespace
}  // namespace varquil::verify
