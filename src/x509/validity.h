#ifndef VARQUIL_X509_VALIDITY_H_
#define VARQUIL_X509_VALIDITY_H_

#include <chrono>
#include <compare>

namespace varquil::x509 {

// Orders a certificate time (whole seconds, any year from 0000 to 9999)
// against a clock reading. Exact and without overflow: the whole seconds
// are compared first, then the reading's fraction of a second, so a bound
// equals `now` only when `now` has no fraction, and a certificate is past
// its notAfter from the first nanosecond after it.
inline std::strong_ordering CompareTime(
    std::chrono::sys_seconds bound, std::chrono::system_clock::time_point now) {
  const auto now_seconds = std::chrono::floor<std::chrono::seconds>(now);
  if (const auto order = bound <=> now_seconds; order != 0) return order;
  return now == now_seconds ? std::strong_ordering::equal
                            : std::strong_ordering::less;
}

}  // namespace varquil::x509

#endif  // VARQUIL_X509_VALIDITY_H_
