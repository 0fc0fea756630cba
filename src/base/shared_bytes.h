#ifndef VARQUIL_BASE_SHARED_BYTES_H_
#define VARQUIL_BASE_SHARED_BYTES_H_

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "base/bytes.h"

namespace varquil {

// Immutable bytes that keep their buffer alive: either a buffer of their
// own, or a part of a buffer that others share. The records decoded from
// one large input (a PKCS#7 bundle of thousands of certificates) point into
// it instead of each holding a copy of its part. Copies share the buffer.
class SharedBytes {
 public:
  SharedBytes() = default;
  // `part` must lie within the buffer that `owner` keeps alive.
  SharedBytes(std::shared_ptr<const void> owner, ByteView part)
      : owner_(std::move(owner)), view_(part) {}

  // A buffer of its own, holding a copy of `bytes`.
  static SharedBytes Copy(ByteView bytes) {
    if (bytes.empty()) return {};
    std::shared_ptr<uint8_t[]> buffer =
        std::make_shared_for_overwrite<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), buffer.get());
    const ByteView view(buffer.get(), bytes.size());
    return SharedBytes(std::move(buffer), view);
  }
  // `bytes` itself, without a copy.
  static SharedBytes Adopt(Bytes bytes) {
    auto buffer = std::make_shared<const Bytes>(std::move(bytes));
    const ByteView view = *buffer;
    return SharedBytes(std::move(buffer), view);
  }

  ByteView view() const { return view_; }
  // What keeps the buffer alive; null for empty bytes.
  const std::shared_ptr<const void>& owner() const { return owner_; }
  operator ByteView() const { return view_; }  // NOLINT: a view of it
  const uint8_t* data() const { return view_.data(); }
  size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }
  ByteView::iterator begin() const { return view_.begin(); }
  ByteView::iterator end() const { return view_.end(); }

  friend bool operator==(const SharedBytes& a, const SharedBytes& b) {
    return std::ranges::equal(a.view_, b.view_);
  }
  friend bool operator==(const SharedBytes& a, ByteView b) {
    return std::ranges::equal(a.view_, b);
  }

 private:
  std::shared_ptr<const void> owner_;
  ByteView view_;
};

}  // namespace varquil

#endif  // VARQUIL_BASE_SHARED_BYTES_H_
