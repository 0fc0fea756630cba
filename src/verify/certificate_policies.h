#ifndef VARQUIL_VERIFY_CERTIFICATE_POLICIES_H_
#define VARQUIL_VERIFY_CERTIFICATE_POLICIES_H_

#include <span>
#include <vector>

#include "x509/certificate.h"

namespace varquil::verify {

// The policy inputs of RFC 5280 6.1.1 (c), (e), (f) and (g).
struct PolicyInputs {
  // user-initial-policy-set; empty stands for {anyPolicy}.
  std::vector<x509::Oid> user_initial_policy_set;
  bool initial_policy_mapping_inhibit = false;
  bool initial_explicit_policy = false;
  bool initial_any_policy_inhibit = false;
};

// Policy processing of RFC 5280 6.1.3 (d)-(f), 6.1.4 (a), (b), (h)-(j) and
// 6.1.5 (a), (b), (g), with the valid_policy_tree kept as the graph of RFC
// 9618 so that its size stays linear in the input. `path` runs from the
// certificate the trust anchor issued down to the target; the anchor
// itself is not part of it (an empty path is valid). Returns whether the
// path is valid as far as policies go.
bool PoliciesValid(std::span<const x509::Certificate* const> path,
                   const PolicyInputs& inputs);

}  // namespace varquil::verify

#endif  // VARQUIL_VERIFY_CERTIFICATE_POLICIES_H_
