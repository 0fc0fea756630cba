/*
 * Compresses a whole string in memory with a single deflate call, giving tests real gzip input.
 */
#ifndef VARQUIL_TESTS_PLOV_GZIP_ENCODE_H_
#define VARQUIL_TESTS_PLOV_GZIP_ENCODE_H_

#include <zlib.h>

#include <string>

namespace varquil::plov {

// One gzip member holding `text`, made by zlib's deflate.
inline std::string Gzip(const std::string& text) {
  z_stream stream{};
  // Adding 16 to MAX_WBITS (15 + 16 = 31) makes zlib write a gzip header and trailer.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
               Z_DEFAULT_STRATEGY);
  // Z_FINISH in one call needs room for the entire output.
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace varquil::plov

#endif  // VARQUIL_TESTS_PLOV_GZIP_ENCODE_H_
