/*
 * Walks a certificate path from the top down and decides whether its policies hold. PoliciesValid
 * keeps a graph with one level per certificate processed, below a root level holding anyPolicy,
 * together with three countdown counters. For each certificate AddLevel hangs a new level under
 * the last one, and before the next certificate ApplyMappings rewrites that level. Both rely on
 * Prune to remove ancestors left without children. An empty last level means no policy survived,
 * and the caller then drops the whole graph for good.
 */
#include "verify/certificate_policies.h"

#include <algorithm>
#include <optional>

#include "x509/oids.h"

namespace varquil::verify {
namespace {

using x509::Oid;

const Oid& AnyPolicy() {
  static const Oid kAnyPolicy{x509::oids::kAnyPolicy};
  return kAnyPolicy;
}

// One policy at one depth. A policy reached through several nodes above is kept once with several
// parents, not copied per branch.
struct Node {
  Oid valid_policy;
  std::vector<Oid> expected_policy_set;
  std::vector<size_t> parents;  // indices into the level above
  bool has_children = false;
};

using Level = std::vector<Node>;

bool Contains(const std::vector<Oid>& set, const Oid& oid) {
  return std::ranges::find(set, oid) != set.end();
}

// 6.1.3 (d)(3): drops nodes of the levels above the last that lost all
// their children, bottom up.
void Prune(std::vector<Level>& graph) {
  // Going upwards makes one pass enough: a node removed at one level no longer counts as a child
  // when the level above it is examined.
  for (size_t depth = graph.size() - 1; depth > 0; --depth) {
    Level& above = graph[depth - 1];
    // Flags may be left over from an earlier call, so they are cleared before being set again.
    for (Node& node : above) node.has_children = false;
    for (const Node& node : graph[depth]) {
      for (size_t parent : node.parents) above[parent].has_children = true;
    }
    // Renumber the level above, keeping only nodes with children.
    std::vector<size_t> renumber(above.size(), SIZE_MAX);
    Level kept;
    for (size_t i = 0; i < above.size(); ++i) {
      if (above[i].has_children) {
        renumber[i] = kept.size();
        kept.push_back(std::move(above[i]));
      }
    }
    above = std::move(kept);
    for (Node& node : graph[depth]) {
      // Each index here was marked as having a child above, so none of them maps to SIZE_MAX.
      for (size_t& parent : node.parents) parent = renumber[parent];
    }
  }
}

std::optional<size_t> FindPolicy(const Level& level, const Oid& policy) {
  for (size_t i = 0; i < level.size(); ++i) {
    if (level[i].valid_policy == policy) return i;
  }
  return std::nullopt;
}

// 6.1.3 (d): the level of certificate i, whose certificatePolicies lists
// `policies`, below `graph.back()`.
void AddLevel(std::vector<Level>& graph, const std::vector<Oid>& policies,
              bool any_policy_allowed) {
  const Level& above = graph.back();
  Level level;
  // (d)(1): each policy other than anyPolicy under the nodes expecting it,
  // or else under the anyPolicy node.
  for (const Oid& policy : policies) {
    if (policy == AnyPolicy()) continue;
    Node node{policy, {policy}, {}};
    for (size_t i = 0; i < above.size(); ++i) {
      if (Contains(above[i].expected_policy_set, policy)) {
        node.parents.push_back(i);
      }
    }
    // Directly below the root, a policy P is not in the expected set {anyPolicy}, so it gets
    // parent 0 through this fallback.
    if (node.parents.empty()) {
      if (auto any = FindPolicy(above, AnyPolicy())) {
        node.parents.push_back(*any);
      }
    }
    if (!node.parents.empty()) level.push_back(std::move(node));
  }
  // (d)(2): with anyPolicy asserted and allowed, every expected policy not
  // yet present at this level gets a node (anyPolicy included).
  if (any_policy_allowed && Contains(policies, AnyPolicy())) {
    // Separates the nodes made from listed policies, which gain no parents here, from those added
    // below. Say node 0 above expects {X}, node 1 expects {X, Y}, and the certificate lists Y and
    // anyPolicy: Y is skipped, while X is created with parent 0 and then gains parent 1.
    const size_t explicit_count = level.size();
    for (size_t i = 0; i < above.size(); ++i) {
      for (const Oid& expected : above[i].expected_policy_set) {
        // Taken afresh each time round because push_back below may reallocate the level.
        auto begin = level.begin();
        auto end = begin + static_cast<std::ptrdiff_t>(explicit_count);
        if (std::find_if(begin, end, [&](const Node& n) {
              return n.valid_policy == expected;
            }) != end) {
          continue;
        }
        if (auto found = FindPolicy(level, expected)) {
          level[*found].parents.push_back(i);
        } else {
          level.push_back(Node{expected, {expected}, {i}});
        }
      }
    }
  }
  // The push may move the levels, so `above` must not be used after it. An empty level is pushed
  // too; Prune then empties every level above.
  graph.push_back(std::move(level));
  Prune(graph);
}

// 6.1.4 (a) and (b) on the last level, for the certificate's mappings.
bool ApplyMappings(std::vector<Level>& graph,
                   const std::vector<x509::PolicyMapping>& mappings,
                   int policy_mapping) {
  // (a): anyPolicy may be mapped neither from nor to.
  for (const x509::PolicyMapping& m : mappings) {
    if (m.issuer_domain_policy == AnyPolicy() ||
        m.subject_domain_policy == AnyPolicy()) {
      return false;
    }
  }
  Level& level = graph.back();
  std::vector<Oid> issuer_policies;
  for (const x509::PolicyMapping& m : mappings) {
    // Each issuer policy is handled once, with all its subjects: mappings A to X and A to Y give A
    // the expected set {X, Y}.
    if (!Contains(issuer_policies, m.issuer_domain_policy)) {
      issuer_policies.push_back(m.issuer_domain_policy);
    }
  }
  for (const Oid& issuer_policy : issuer_policies) {
    std::vector<Oid> subject_policies;
    for (const x509::PolicyMapping& m : mappings) {
      if (m.issuer_domain_policy == issuer_policy) {
        subject_policies.push_back(m.subject_domain_policy);
      }
    }
    auto found = FindPolicy(level, issuer_policy);
    if (policy_mapping > 0) {
      // (b)(1)
      if (found) {
        level[*found].expected_policy_set = subject_policies;
      } else if (auto any = FindPolicy(level, AnyPolicy())) {
        // The new node becomes a sibling of the anyPolicy node by copying its parents.
        level.push_back(
            Node{issuer_policy, subject_policies, level[*any].parents});
      }
    } else if (found) {
      // (b)(2): mapping inhibited, the mapped policy is dropped.
      level.erase(level.begin() + static_cast<std::ptrdiff_t>(*found));
      Prune(graph);
    }
  }
  return true;
}

}  // namespace

bool PoliciesValid(std::span<const x509::Certificate* const> path,
                   const PolicyInputs& inputs) {
  const int n = static_cast<int>(path.size());
  if (n == 0) return true;
  // 6.1.2 (a), (d), (e), (f)
  std::optional<std::vector<Level>> graph(std::in_place);
  graph->push_back(Level{Node{AnyPolicy(), {AnyPolicy()}, {}}});
  // Starting at n + 1 means a counter cannot reach 0 by decrements alone. With n = 3 it goes from
  // 4 to 2 over two intermediates, and explicit_policy ends at 1 after the wrap-up step.
  int explicit_policy = inputs.initial_explicit_policy ? 0 : n + 1;
  int inhibit_any_policy = inputs.initial_any_policy_inhibit ? 0 : n + 1;
  int policy_mapping = inputs.initial_policy_mapping_inhibit ? 0 : n + 1;

  for (int i = 1; i <= n; ++i) {
    const x509::Certificate& cert = *path[static_cast<size_t>(i - 1)];
    const bool self_issued = x509::IsSelfIssuedByEncoding(cert);
    // (d), (e)
    if (graph && cert.certificate_policies) {
      AddLevel(*graph, cert.certificate_policies->identifiers,
               inhibit_any_policy > 0 || (i < n && self_issued));
      if (graph->back().empty()) graph.reset();
    } else {
      // A certificate without policies ends the graph, and later certificates cannot bring it
      // back.
      graph.reset();
    }
    // (f)
    if (explicit_policy == 0 && !graph) return false;
    if (i == n) break;

    // 6.1.4 (a), (b)
    if (graph && cert.policy_mappings && !cert.policy_mappings->empty()) {
      if (!ApplyMappings(*graph, *cert.policy_mappings, policy_mapping)) {
        return false;
      }
      if (graph->back().empty()) graph.reset();
    }
    // (h)
    if (!self_issued) {
      // Decrementing comes before the certificate's own limits are applied, so a limit of 1 set
      // here still lets the next certificate through.
      if (explicit_policy > 0) --explicit_policy;
      if (policy_mapping > 0) --policy_mapping;
      if (inhibit_any_policy > 0) --inhibit_any_policy;
    }
    // (i)
    if (cert.policy_constraints) {
      const auto& pc = *cert.policy_constraints;
      if (pc.require_explicit_policy) {
        // Taking the minimum lets a certificate tighten the limit but not loosen it.
        explicit_policy =
            std::min(explicit_policy, *pc.require_explicit_policy);
      }
      if (pc.inhibit_policy_mapping) {
        policy_mapping = std::min(policy_mapping, *pc.inhibit_policy_mapping);
      }
    }
    // (j)
    if (cert.inhibit_any_policy) {
      inhibit_any_policy =
          std::min(inhibit_any_policy, *cert.inhibit_any_policy);
    }
  }

  // 6.1.5 (a), (b)
  const x509::Certificate& target = *path.back();
  // The target counts as one more step, even when self-issued: a counter of 1 passes the check in
  // the loop but becomes 0 here, so a graph is required after all.
  if (explicit_policy > 0) --explicit_policy;
  if (target.policy_constraints &&
      target.policy_constraints->require_explicit_policy == 0) {
    explicit_policy = 0;
  }
  // No explicit policy is required, so the path passes even if the graph is gone.
  if (explicit_policy > 0) return true;

  // 6.1.5 (g): the policies the authorities allow, limited to the user's.
  if (!graph) return false;
  std::vector<Oid> authority_set;
  for (const Node& node : graph->back())
    authority_set.push_back(node.valid_policy);
  if (inputs.user_initial_policy_set.empty() ||
      Contains(inputs.user_initial_policy_set, AnyPolicy())) {
    return !authority_set.empty();
  }
  if (Contains(authority_set, AnyPolicy())) return true;
  return std::ranges::any_of(authority_set, [&](const Oid& policy) {
    return Contains(inputs.user_initial_policy_set, policy);
  });
}

}  // namespace varquil::verify
