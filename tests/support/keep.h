#ifndef VARQUIL_TESTS_SUPPORT_KEEP_H_
#define VARQUIL_TESTS_SUPPORT_KEEP_H_

// Storage for the records that tests make by hand: a record's byte strings
// and texts are views into bytes someone else holds, and such a record may
// be kept anywhere in a test program.

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.h"

namespace varquil::testing {

// Keeps `bytes` until the test program ends and returns a view of them.
inline ByteView Keep(Bytes bytes) {
  static std::deque<Bytes> kept;
  return kept.emplace_back(std::move(bytes));
}

// Keeps `texts` until the test program ends and returns views of them, in
// order.
inline std::vector<std::string_view> KeepTexts(std::vector<std::string> texts) {
  static std::deque<std::string> kept;
  std::vector<std::string_view> views;
  views.reserve(texts.size());
  for (std::string& text : texts)
    views.push_back(kept.emplace_back(std::move(text)));
  return views;
}

}  // namespace varquil::testing

#endif  // VARQUIL_TESTS_SUPPORT_KEEP_H_
