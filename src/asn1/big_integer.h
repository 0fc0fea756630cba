#ifndef VARQUIL_ASN1_BIG_INTEGER_H_
#define VARQUIL_ASN1_BIG_INTEGER_H_

// Arbitrary-size integers for turning INTEGER contents and OID arcs into
// decimal text. GMP's conversion is sub-quadratic, so a megabyte-long
// serial number costs a fraction of a second rather than minutes.

#include <gmp.h>

#include <string>

namespace varquil::asn1 {

// Owns one GMP integer, initialised to zero.
class BigInteger {
 public:
  BigInteger() { mpz_init(value_); }
  ~BigInteger() { mpz_clear(value_); }
  BigInteger(const BigInteger&) = delete;
  BigInteger& operator=(const BigInteger&) = delete;

  mpz_ptr get() { return value_; }

 private:
  mpz_t value_;
};

// The value in decimal, with "-" when negative.
inline std::string DecimalText(mpz_srcptr value) {
  // mpz_sizeinbase may exceed the digit count by one; room for the sign
  // and the terminating NUL as well.
  std::string text(mpz_sizeinbase(value, 10) + 2, '\0');
  mpz_get_str(text.data(), 10, value);
  text.resize(text.find('\0'));
  return text;
}

}  // namespace varquil::asn1

#endif  // VARQUIL_ASN1_BIG_INTEGER_H_
