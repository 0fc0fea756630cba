// An issuer download as the chain walk sees it, from the bytes that come
// off the connection onward: the response head read line by line, a
// redirect told from a final response, the body collected (gzip decoded
// when offered and announced, under a size limit) and then handed to the
// walk, which decodes it with ParseFile and reports the issuer. libcurl is
// not involved: the input is
//   one byte of options: bit 0 gzip offered, bits 1-3 the size of the
//     pieces the body arrives in (1 << n bytes), bit 4 the full chain,
//     bit 5 a small body limit;
//   the head, up to and including the first empty line (CR LF CR LF), one
//     header line per LF;
//   the body: everything after it.
// The walk's further downloads fail. Log lines go to standard error.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "plov/redirect.h"
#include "plov/response_body.h"
#include "plov/response_stream.h"
#include "report/chain.h"
#include "report/chain_walk.h"
#include "report/report_tree.h"
#include "report/run_context.h"
#include "sources/parse_file.h"

namespace {

using namespace varquil;
using namespace std::chrono;

constexpr std::string_view kIssuerUrl = "http://ca.example.test/issuer.cer";

// What the request layer makes of the bytes: the response, or the error
// of a request that got none.
Result<report::IssuerResponse> Respond(uint8_t options,
                                       std::string_view head_text,
                                       ByteView body_bytes) {
  const bool gzip_offered = (options & 1) != 0;
  const size_t piece = size_t{1} << ((options >> 1) & 7);
  const size_t limit = (options & 0x20) != 0 ? 4096 : 1 << 20;

  plov::ResponseHead head;
  while (!head_text.empty()) {
    const size_t end = head_text.find('\n');
    const size_t length =
        end == std::string_view::npos ? head_text.size() : end + 1;
    head.AddLine(head_text.substr(0, length));
    head_text.remove_prefix(length);
  }
  if (!head.done) {
    return MakeError("Get \"" + std::string(kIssuerUrl) +
                     "\": the server sent no response");
  }
  if (plov::RedirectLocation(head.status, head.headers)) {
    return MakeError("Get \"" + std::string(kIssuerUrl) +
                     "\": stopped after 10 redirects");
  }

  plov::ResponseBody reader(limit);
  if (!reader.Prepare(gzip_offered, head)) std::abort();  // zlib is there
  while (!body_bytes.empty() && !reader.stopped()) {
    const size_t length = std::min(piece, body_bytes.size());
    (void)reader.Add(body_bytes.first(length));
    body_bytes = body_bytes.subspan(length);
  }
  auto body = std::make_shared<Result<Bytes>>(reader.Finish(std::nullopt));
  if (*body && (*body)->size() > limit) std::abort();
  return report::IssuerResponse{
      .status_code = head.status,
      .read_body = [body] { return std::move(*body); },
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t options = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1),
                              size - 1);
  const size_t head_end = rest.find("\r\n\r\n");
  const size_t body_start =
      head_end == std::string_view::npos ? rest.size() : head_end + 4;
  const std::string_view head_text = rest.substr(0, body_start);
  const ByteView body(data + 1 + body_start, rest.size() - body_start);

  report::RunContext context;
  context.env = {
      .now = [] { return system_clock::time_point(sys_days(2030y / 6 / 1)); },
      .get = [](std::string_view) -> std::optional<std::string> {
        return std::nullopt;
      },
  };
  context.is_trusted = [](const x509::Certificate&,
                          const Environment&) -> Result<void> {
    return MakeError("x509: certificate signed by unknown authority");
  };
  bool answered = false;
  context.fetch_issuer = [&](std::string_view url,
                             milliseconds) -> Result<report::IssuerResponse> {
    if (answered) {
      return MakeError("Get \"" + std::string(url) + "\": connection refused");
    }
    answered = true;
    return Respond(options, head_text, body);
  };
  context.parse_file = sources::ParseFirstCertificate;

  report::ReportTree tree;
  report::ChainWalk walk;
  const bool full_chain = (options & 0x10) != 0;
  const Result<void> walked =
      report::PrintNextIssuer(kIssuerUrl, tree, full_chain, context, walk);
  if (!walked &&
      !walked.error().message.starts_with("Failed to parse certificate: ")) {
    std::abort();
  }
  (void)tree.Render();
  return 0;
}
