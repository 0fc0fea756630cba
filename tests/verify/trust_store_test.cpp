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

}  // namespace
}  // namespace varquil::verify
