#include "plov/client.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "base/ascii.h"
#include "base/duration_text.h"
#include "base/quote.h"
#include "base/trust_store_places.h"
#include "fmt/format.h"
#include "plov/curl_api.h"
#include "plov/proxy.h"
#include "plov/redirect.h"
#include "plov/response_stream.h"
#include "url/url.h"

namespace varquil::plov {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxRequests = 10;
// Bytes of a redirect's own body read so that its connection can be reused;
// a longer one is cut off with its connection.
constexpr size_t kRedirectDrainLimit = 4096;
constexpr auto kRedirectDrainTime = std::chrono::seconds(1);
constexpr long kIdleConnections = 100;
constexpr long kIdleSeconds = 90;
constexpr long kKeepAliveSeconds = 30;
constexpr long kExpectContinueMs = 1000;

// Only called once Curl() has succeeded: every handle comes after that.
const CurlApi& Lib() { return **Curl(); }

struct EasyDeleter {
  void operator()(CURL* easy) const { Lib().easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { Lib().slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using StringList = std::unique_ptr<curl_slist, ListDeleter>;

// The shared pool: one multi handle whose connection cache holds the idle
// connections of every client. It is made with the first request (which is
// when libcurl gets loaded) and kept until the process ends, so no response
// can outlive it during static destruction.
Result<CURLM*> Pool() {
  static const Result<CURLM*> multi = []() -> Result<CURLM*> {
    auto api = Curl();
    if (!api) return std::unexpected(api.error());
    CURLM* handle = (*api)->multi_init();
    if (handle == nullptr) return MakeError("cannot initialise libcurl");
    (*api)->multi_setopt(handle, CURLMOPT_MAXCONNECTS, kIdleConnections);
    return handle;
  }();
  return multi;
}

bool IsTokenChar(char c) {
  if (IsAsciiAlphanumeric(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsValidHeaderValue(std::string_view value) {
  return std::ranges::none_of(value, [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
  });
}

// "GET" -> "Get".
std::string MethodTitle(std::string_view method) {
  std::string title(method);
  for (size_t i = 0; i < title.size(); ++i) {
    char c = title[i];
    if (i == 0 && c >= 'a' && c <= 'z') title[i] = static_cast<char>(c - 32);
    if (i > 0 && c >= 'A' && c <= 'Z') title[i] = static_cast<char>(c + 32);
  }
  return title;
}

std::string ExchangeError(std::string_view method, std::string_view url,
                          std::string_view cause) {
  return fmt::format("{} {}: {}", MethodTitle(method),
                     QuoteText(RedactPassword(url)), cause);
}

// The trusted roots, found where the trust check finds them: the first
// readable bundle file, and every directory (OpenSSL takes them as one
// ":"-separated list).
// When none can be read, the first is named all the same, so that
// verification fails against it rather than against libcurl's own choice.
std::optional<std::string> CaFile(const TrustStorePlaces& places) {
  for (const std::string& candidate : places.files) {
    if (access(candidate.c_str(), R_OK) == 0) return candidate;
  }
  if (places.files.empty()) return std::nullopt;
  return places.files.front();
}

std::string CaDirectories(const TrustStorePlaces& places) {
  std::string joined;
  for (const std::string& directory : places.directories) {
    if (&directory != &places.directories.front()) joined += ':';
    joined += directory;
  }
  return joined;
}

}  // namespace

// One request on the shared pool, with what its callbacks gather.
class Transfer {
 public:
  // Where the body bytes go: held back in the connection until the body is
  // read, thrown away (a redirect's body), or kept.
  enum class Sink { kHold, kDiscard, kKeep };

  // The client's bounds are copied: a response may outlive its client.
  explicit Transfer(const ClientOptions& client)
      : exchange_timeout(client.exchange_timeout),
        connect_timeout(client.connect_timeout),
        tls_handshake_timeout(client.tls_handshake_timeout),
        body(client.max_body_bytes) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (in_pool) Lib().multi_remove_handle(*Pool(), easy.get());
  }

  const std::chrono::milliseconds exchange_timeout;
  const std::chrono::milliseconds connect_timeout;
  const std::chrono::milliseconds tls_handshake_timeout;
  Clock::time_point deadline;
  Clock::time_point started;
  // When the TCP connection (or the proxy's tunnel) stood and the TLS
  // handshake began.
  std::optional<Clock::time_point> tls_started;
  bool https = false;
  bool via_proxy = false;
  std::string host_name;
  std::string host_and_port;

  // What libcurl reads from while the transfer lives; declared before the
  // handle so that they outlive it.
  std::string url;
  Bytes request_body;
  StringList request_headers;
  StringList connect_to;
  std::string proxy;
  std::string ca_file;
  std::string ca_dirs;
  std::shared_ptr<const std::string> roots_pem;
  std::array<char, CURL_ERROR_SIZE> error_text{};
  EasyHandle easy;
  bool in_pool = false;

  // The response as the header callback sees it.
  ResponseHead head;

  Sink sink = Sink::kHold;
  size_t discarded = 0;
  BodyReader body;

  bool done = false;
  CURLcode result = CURLE_OK;
  bool gzip_requested = false;
  bool body_prepared = false;
  bool decoded = false;

  // Whether libcurl decodes the body of the final head from gzip. Once the
  // body is prepared the head no longer says: its encoding header is gone.
  bool Decoded() const {
    if (body_prepared) return decoded;
    auto encoding = head.headers.find("Content-Encoding");
    return gzip_requested && encoding != head.headers.end() &&
           EqualsIgnoringAsciiCase(encoding->second.front(), "gzip");
  }

  // Readies the body reader for the final head, once.
  void PrepareBody() {
    if (body_prepared) return;
    decoded = Decoded();
    body.Prepare(decoded, head);
    body_prepared = true;
  }

  // libcurl calls this when it sets up TLS for a new connection, once the
  // TCP connection (or a proxy's tunnel) is open. CURLINFO_CONNECT_TIME_T
  // would serve without a proxy, but through a tunnel it gives the time
  // to the proxy, and the tunnel's setup would count against the handshake.
  static CURLcode OnTlsStart(CURL*, void*, void* self) {
    static_cast<Transfer*>(self)->tls_started = Clock::now();
    return CURLE_OK;
  }

  // The head is read line by line here rather than with
  // curl_easy_nextheader afterwards: the line that ends it is also what
  // stops Drive while the body is held back.
  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    static_cast<Transfer*>(self)->head.AddLine(
        std::string_view(data, size * count));
    return size * count;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    ByteView bytes(reinterpret_cast<const uint8_t*>(data), size * count);
    switch (transfer->sink) {
      case Sink::kHold:
        // libcurl keeps every byte its decoder makes after a pause, up to
        // 64 MiB of a gzip bomb, and this version fails the transfer with a
        // write error when they are handed over. A decoded body goes
        // straight to the reader, whose limit bounds it.
        if (!transfer->Decoded()) return CURL_WRITEFUNC_PAUSE;
        transfer->PrepareBody();
        break;
      case Sink::kDiscard:
        transfer->discarded += bytes.size();
        return transfer->discarded > kRedirectDrainLimit ? 0 : bytes.size();
      case Sink::kKeep:
        break;
    }
    return transfer->body.Add(bytes) ? bytes.size() : 0;
  }
};

namespace {

void CollectFinished(CURLM* multi) {
  int left = 0;
  while (CURLMsg* message = Lib().multi_info_read(multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    Transfer* owner = nullptr;
    Lib().easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
    if (owner != nullptr) {
      owner->done = true;
      owner->result = message->data.result;
    }
  }
}

// The connection bounds: TCP connect (name resolution included) from the
// start, TLS handshake from the moment the connection stood. Once the
// request has gone out they no longer apply.
std::optional<std::string> PhaseTimeout(Transfer& transfer,
                                        Clock::time_point now) {
  if (transfer.head.done) return std::nullopt;
  curl_off_t sent_us = 0;
  Lib().easy_getinfo(transfer.easy.get(), CURLINFO_PRETRANSFER_TIME_T,
                     &sent_us);
  if (sent_us > 0) return std::nullopt;
  if (!transfer.tls_started) {
    if (now - transfer.started <= transfer.connect_timeout) return std::nullopt;
    return fmt::format("connecting to {}{} timed out after {}",
                       transfer.via_proxy ? "the proxy for " : "",
                       transfer.host_and_port,
                       DurationText(transfer.connect_timeout));
  }
  if (now - *transfer.tls_started <= transfer.tls_handshake_timeout) {
    return std::nullopt;
  }
  return fmt::format("TLS handshake timed out after {}",
                     DurationText(transfer.tls_handshake_timeout));
}

// Runs the pool until `ready` holds or the transfer ends. Returns a cause
// when a time bound passes first.
std::optional<std::string> Drive(Transfer& transfer,
                                 const std::function<bool()>& ready) {
  CURLM* multi = *Pool();
  while (!transfer.done && !ready()) {
    if (auto cause = PhaseTimeout(transfer, Clock::now())) return cause;
    int running = 0;
    if (CURLMcode code = Lib().multi_perform(multi, &running);
        code != CURLM_OK) {
      return Lib().multi_strerror(code);
    }
    CollectFinished(multi);
    if (transfer.done || ready()) break;
    // libcurl's own timers (the exchange bound among them) say how long to
    // wait; the phase bounds are looked at every second at least.
    long wait_ms = -1;
    Lib().multi_timeout(multi, &wait_ms);
    if (wait_ms < 0 || wait_ms > 1000) wait_ms = 1000;
    Lib().multi_poll(multi, nullptr, 0, static_cast<int>(wait_ms), nullptr);
  }
  return std::nullopt;
}

// The cause of a transfer that libcurl ended with an error.
std::string CauseOf(const Transfer& transfer) {
  std::string detail = transfer.error_text[0] != '\0'
                           ? std::string(transfer.error_text.data())
                           : std::string(Lib().easy_strerror(transfer.result));
  switch (transfer.result) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "cannot resolve host name " + QuoteText(transfer.host_name);
    case CURLE_COULDNT_RESOLVE_PROXY:
      return fmt::format("cannot resolve the proxy's host name: {}", detail);
    case CURLE_COULDNT_CONNECT: {
      long os_error = 0;
      Lib().easy_getinfo(transfer.easy.get(), CURLINFO_OS_ERRNO, &os_error);
      return fmt::format(
          "cannot connect to {}{}: {}",
          transfer.via_proxy ? "the proxy for " : "", transfer.host_and_port,
          os_error != 0 ? std::strerror(static_cast<int>(os_error)) : detail);
    }
    case CURLE_OPERATION_TIMEDOUT:
      if (Clock::now() >= transfer.deadline) {
        return fmt::format("timed out: the exchange took longer than {}",
                           DurationText(transfer.exchange_timeout));
      }
      return fmt::format("timed out: {}", detail);
    case CURLE_PEER_FAILED_VERIFICATION:
      return fmt::format("TLS certificate not accepted: {}", detail);
    case CURLE_SSL_CONNECT_ERROR:
      return fmt::format("TLS handshake failed: {}", detail);
    case CURLE_SSL_CACERT_BADFILE:
      return fmt::format("cannot load the trusted root certificates: {}",
                         detail);
    case CURLE_GOT_NOTHING:
      return "the server closed the connection without a response";
    case CURLE_PARTIAL_FILE:
      return "the connection closed before the end of the body";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return fmt::format("connection failed: {}", detail);
    case CURLE_BAD_CONTENT_ENCODING: {
      // libcurl puts its own words before zlib's message.
      constexpr std::string_view kPrefix =
          "Error while processing content unencoding: ";
      std::string_view reason = detail;
      if (reason.starts_with(kPrefix)) reason.remove_prefix(kPrefix.size());
      return fmt::format("gzip: {}", reason);
    }
    case CURLE_WRITE_ERROR:
      // A write error that the body reader did not cause is libcurl's
      // decoder meeting bytes after the end of a gzip member: it decodes
      // one member, where RFC 1952 allows several.
      if (transfer.Decoded() && !transfer.body.stopped()) {
        return "gzip: data after the first member, which libcurl does not "
               "decode";
      }
      return detail;
    case CURLE_OUT_OF_MEMORY: {
      // libcurl gives its fixed buffer bounds this code: the request it
      // builds (request line and headers) is held to 1 MiB, each line of
      // the response head to 100 KiB. Nothing sent yet means the first.
      long request_size = 0;
      Lib().easy_getinfo(transfer.easy.get(), CURLINFO_REQUEST_SIZE,
                         &request_size);
      if (request_size == 0) {
        return "request line and headers larger than the limit of 1 MiB";
      }
      return "response header line larger than the limit of 100 KiB";
    }
    default:
      return detail;
  }
}

// One request of an exchange.
struct Hop {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<Bytes> body;
};

bool HasHeader(const Hop& hop, std::string_view name) {
  return std::ranges::any_of(hop.headers, [name](const auto& header) {
    return EqualsIgnoringAsciiCase(header.first, name);
  });
}

struct UrlDeleter {
  void operator()(CURLU* handle) const { Lib().url_cleanup(handle); }
};

// `reference` resolved against `base` (RFC 3986, section 5) with libcurl's
// URL API, as libcurl itself follows a Location; without a reference,
// `base` alone. Either way blanks, control bytes and non-ASCII bytes come
// out percent-encoded, as libcurl takes a URL only in that form.
std::optional<std::string> NormaliseUrl(
    const std::string& base, const std::string* reference = nullptr) {
  std::unique_ptr<CURLU, UrlDeleter> handle(Lib().url());
  if (!handle) return std::nullopt;
  constexpr unsigned kFlags =
      CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE;
  if (Lib().url_set(handle.get(), CURLUPART_URL, base.c_str(), kFlags) !=
      CURLUE_OK) {
    return std::nullopt;
  }
  if (reference != nullptr &&
      Lib().url_set(handle.get(), CURLUPART_URL, reference->c_str(), kFlags) !=
          CURLUE_OK) {
    return std::nullopt;
  }
  char* text = nullptr;
  if (Lib().url_get(handle.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
    return std::nullopt;
  }
  std::string url = text;
  Lib().free(text);
  return url;
}

template <typename T>
void SetOption(CURL* easy, CURLoption option, T value) {
  Lib().easy_setopt(easy, option, value);
}

// Checks the hop's URL and headers and starts it on the pool. An error is
// the cause alone.
Result<std::unique_ptr<Transfer>> Start(const Hop& hop,
                                        const ClientOptions& options,
                                        Clock::time_point deadline,
                                        bool* gzip_requested) {
  auto parsed = url::Parse(hop.url);
  if (!parsed) return std::unexpected(parsed.error());
  if (parsed->scheme != "http" && parsed->scheme != "https") {
    return MakeError("unsupported protocol scheme " +
                     QuoteText(parsed->scheme));
  }
  std::string host = url::Hostname(parsed->host);
  if (host.empty()) return MakeError("http: no Host in request URL");
  for (const auto& [name, value] : hop.headers) {
    if (name.empty() || !std::ranges::all_of(name, IsTokenChar)) {
      return MakeError("invalid header field name " + QuoteText(name));
    }
    if (!IsValidHeaderValue(value)) {
      return MakeError("invalid header field value for " + QuoteText(name));
    }
  }
  std::string port = url::Port(parsed->host);
  auto proxy = ProxyFor(parsed->scheme, host, port, options.environment);
  if (!proxy) return std::unexpected(proxy.error());

  auto pool = Pool();
  if (!pool) return std::unexpected(pool.error());
  CURLM* multi = *pool;
  auto transfer = std::make_unique<Transfer>(options);
  transfer->easy.reset(Lib().easy_init());
  if (!transfer->easy) return MakeError("cannot initialise libcurl");
  CURL* easy = transfer->easy.get();
  transfer->deadline = deadline;
  transfer->started = Clock::now();
  transfer->https = parsed->scheme == "https";
  transfer->via_proxy = proxy->has_value();
  transfer->host_name = host;
  // The host field keeps any ":port" of its own.
  transfer->host_and_port = parsed->host;
  if (port.empty()) {
    transfer->host_and_port += transfer->https ? ":443" : ":80";
  }
  std::optional<std::string> curl_url = NormaliseUrl(hop.url);
  if (!curl_url) return MakeError("malformed URL");
  transfer->url = std::move(*curl_url);

  // Request headers. libcurl's own defaults that this client does not send
  // are switched off with an empty "Name:".
  curl_slist* list = nullptr;
  auto add = [&list](const std::string& line) {
    list = Lib().slist_append(list, line.c_str());
  };
  for (const auto& [name, value] : hop.headers) {
    // "Name;" is how libcurl sends a header with an empty value.
    add(value.empty() ? name + ";" : name + ": " + value);
  }
  *gzip_requested = !HasHeader(hop, "Accept-Encoding") &&
                    !HasHeader(hop, "Range") && hop.method != "HEAD";
  transfer->gzip_requested = *gzip_requested;
  if (!HasHeader(hop, "Accept")) add("Accept:");
  if (!HasHeader(hop, "Expect")) add("Expect:");
  bool sends_body = hop.body.has_value() || hop.method == "POST" ||
                    hop.method == "PUT" || hop.method == "PATCH";
  if (sends_body && !HasHeader(hop, "Content-Type")) add("Content-Type:");
  transfer->request_headers.reset(list);

  // Connect-to entries, unlike resolve entries, stay with this handle and
  // do not enter the name cache that all clients share. Through a proxy
  // they do not apply: the proxy finds the host, and libcurl would open a
  // tunnel to the entry's address instead.
  curl_slist* connect_to = nullptr;
  if (!transfer->via_proxy) {
    for (const HostOverride& entry : options.host_overrides) {
      std::string line = fmt::format("{}:{}:{}:{}", entry.host, entry.port,
                                     entry.address, entry.port);
      connect_to = Lib().slist_append(connect_to, line.c_str());
    }
  }
  transfer->connect_to.reset(connect_to);

  SetOption(easy, CURLOPT_PRIVATE, transfer.get());
  SetOption(easy, CURLOPT_ERRORBUFFER, transfer->error_text.data());
  SetOption(easy, CURLOPT_NOSIGNAL, 1L);
  // Removing a handle whose name lookup still runs would otherwise wait for
  // the resolver thread, which a silent name server holds for minutes after
  // the connect bound has passed; with this libcurl leaves the thread to end
  // on its own.
  SetOption(easy, CURLOPT_QUICK_EXIT, 1L);
  SetOption(easy, CURLOPT_URL, transfer->url.c_str());
  SetOption(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  SetOption(easy, CURLOPT_FOLLOWLOCATION, 0L);
  SetOption(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_2TLS});
  SetOption(easy, CURLOPT_HTTPHEADER, transfer->request_headers.get());
  if (transfer->connect_to) {
    SetOption(easy, CURLOPT_CONNECT_TO, transfer->connect_to.get());
  }
  if (sends_body) {
    if (hop.body) transfer->request_body = *hop.body;
    SetOption(easy, CURLOPT_POSTFIELDSIZE_LARGE,
              static_cast<curl_off_t>(transfer->request_body.size()));
    SetOption(easy, CURLOPT_POSTFIELDS,
              reinterpret_cast<const char*>(transfer->request_body.data()));
  } else {
    SetOption(easy, CURLOPT_HTTPGET, 1L);
  }
  // libcurl sends POST for a request with a body and GET otherwise.
  if (hop.method != (sends_body ? "POST" : "GET")) {
    SetOption(easy, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  }
  // libcurl offers gzip and decodes a gzip body into the write callback,
  // where the size limit counts the decoded bytes. A caller's own
  // Accept-Encoding or Range gets the body as it was sent.
  if (*gzip_requested) {
    SetOption(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
  } else {
    SetOption(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  }

  // An empty proxy and an empty no-proxy list keep libcurl from reading the
  // proxy variables itself. The choice is ProxyFor's: CURLOPT_NOPROXY knows
  // neither ports in entries, nor that ".example.com" leaves example.com
  // itself to the proxy, nor the CGI rule, and libcurl's own redirects
  // would not choose again per hop (this client follows them itself).
  transfer->proxy = proxy->value_or("");
  SetOption(easy, CURLOPT_PROXY, transfer->proxy.c_str());
  SetOption(easy, CURLOPT_NOPROXY, "");
  SetOption(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  // What is left of the exchange's bound: libcurl ends the transfer when it
  // passes, also while the body waits, paused, to be read.
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  SetOption(easy, CURLOPT_TIMEOUT_MS,
            static_cast<long>(std::max<long>(left.count(), 1)));
  // The connection phase as a whole; PhaseTimeout splits it.
  SetOption(
      easy, CURLOPT_CONNECTTIMEOUT_MS,
      static_cast<long>(
          (options.connect_timeout + options.tls_handshake_timeout).count()));
  SetOption(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  SetOption(easy, CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds);
  SetOption(easy, CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds);
  SetOption(easy, CURLOPT_EXPECT_100_TIMEOUT_MS, kExpectContinueMs);
  SetOption(easy, CURLOPT_MAXAGE_CONN, kIdleSeconds);

  SetOption(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  SetOption(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  SetOption(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  SetOption(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  const bool tls = transfer->https || transfer->proxy.starts_with("https:");
  if (options.trusted_roots && tls) {
    auto roots = options.trusted_roots();
    if (!roots) {
      return MakeError(
          fmt::format("cannot load the trusted root certificates: {}",
                      roots.error().message));
    }
    // The roots handed in are the whole set: libcurl reads no file or
    // directory besides them.
    transfer->roots_pem = std::move(*roots);
    curl_blob blob{const_cast<char*>(transfer->roots_pem->data()),
                   transfer->roots_pem->size(), CURL_BLOB_NOCOPY};
    SetOption(easy, CURLOPT_CAINFO_BLOB, &blob);
    SetOption(easy, CURLOPT_PROXY_CAINFO_BLOB, &blob);
    const char* none = nullptr;
    SetOption(easy, CURLOPT_CAINFO, none);
    SetOption(easy, CURLOPT_PROXY_CAINFO, none);
    SetOption(easy, CURLOPT_CAPATH, none);
    SetOption(easy, CURLOPT_PROXY_CAPATH, none);
  } else {
    const TrustStorePlaces places = SystemTrustStorePlaces(options.environment);
    std::optional<std::string> ca_file = CaFile(places);
    transfer->ca_file = ca_file.value_or("");
    transfer->ca_dirs = CaDirectories(places);
    const char* ca_file_option =
        ca_file ? transfer->ca_file.c_str() : static_cast<const char*>(nullptr);
    SetOption(easy, CURLOPT_CAINFO, ca_file_option);
    SetOption(easy, CURLOPT_PROXY_CAINFO, ca_file_option);
    SetOption(easy, CURLOPT_CAPATH, transfer->ca_dirs.c_str());
    SetOption(easy, CURLOPT_PROXY_CAPATH, transfer->ca_dirs.c_str());
  }

  SetOption(easy, CURLOPT_SSL_CTX_FUNCTION, &Transfer::OnTlsStart);
  SetOption(easy, CURLOPT_SSL_CTX_DATA, transfer.get());
  SetOption(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  SetOption(easy, CURLOPT_HEADERDATA, transfer.get());
  SetOption(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  SetOption(easy, CURLOPT_WRITEDATA, transfer.get());

  if (Lib().multi_add_handle(multi, easy) != CURLM_OK) {
    return MakeError("cannot start the transfer");
  }
  transfer->in_pool = true;
  return transfer;
}

// Reads a redirect's own body when it is short and of known length, so that
// its connection can serve the next request; otherwise the connection is
// closed with the transfer.
void Drain(Transfer& transfer) {
  std::optional<uint64_t> length = DeclaredLength(transfer.head.headers);
  if (!length || *length > kRedirectDrainLimit) return;
  transfer.sink = Transfer::Sink::kDiscard;
  Lib().easy_pause(transfer.easy.get(), CURLPAUSE_CONT);
  Clock::time_point give_up = Clock::now() + kRedirectDrainTime;
  (void)Drive(transfer, [give_up] { return Clock::now() >= give_up; });
}

}  // namespace

HttpResponse::HttpResponse(std::unique_ptr<Transfer> transfer)
    : status_code_(transfer->head.status),
      protocol_(transfer->head.protocol),
      headers_(transfer->head.headers),
      transfer_(std::move(transfer)) {}

HttpResponse::~HttpResponse() = default;

void HttpResponse::Close() { transfer_.reset(); }

Result<Bytes> HttpResponse::ReadAll() {
  if (!transfer_) return MakeError("http: read on closed response body");
  Transfer& transfer = *transfer_;
  transfer.sink = Transfer::Sink::kKeep;
  std::optional<std::string> failure;
  if (!transfer.body.stopped()) {
    Lib().easy_pause(transfer.easy.get(), CURLPAUSE_CONT);
    failure = Drive(transfer, [&transfer] { return transfer.body.stopped(); });
    if (!failure && transfer.result != CURLE_OK) failure = CauseOf(transfer);
  }
  Result<Bytes> body = transfer.body.Finish(std::move(failure));
  Close();
  return body;
}

HttpClient::HttpClient(ClientOptions options) : options_(std::move(options)) {}

Result<std::shared_ptr<HttpResponse>> HttpClient::Send(
    const OutgoingRequest& request) const {
  Clock::time_point deadline = Clock::now() + options_.exchange_timeout;
  Hop hop{request.method, request.url, request.headers, request.body};
  std::string initial_host;
  if (auto parsed = url::Parse(request.url)) {
    initial_host = url::Hostname(parsed->host);
  }
  for (int requests = 1;; ++requests) {
    bool gzip_requested = false;
    auto started = Start(hop, options_, deadline, &gzip_requested);
    if (!started) {
      return MakeError(
          ExchangeError(request.method, hop.url, started.error().message));
    }
    std::unique_ptr<Transfer> transfer = std::move(*started);
    std::optional<std::string> timeout =
        Drive(*transfer, [&transfer] { return transfer->head.done; });
    if (timeout) {
      return MakeError(ExchangeError(request.method, hop.url, *timeout));
    }
    if (!transfer->head.done) {
      std::string cause = transfer->result != CURLE_OK
                              ? CauseOf(*transfer)
                              : "the server sent no response";
      return MakeError(ExchangeError(request.method, hop.url, cause));
    }

    auto location = transfer->head.headers.find("Location");
    if (IsRedirect(transfer->head.status) &&
        location != transfer->head.headers.end()) {
      const std::string& target = location->second.front();
      // A Location with a scheme that is not fetched fails as a request URL
      // with that scheme does; libcurl's URL parser would reject some of
      // them (those without "//") with a cause that names neither.
      if (auto parsed = url::Parse(target); parsed && !parsed->scheme.empty() &&
                                            parsed->scheme != "http" &&
                                            parsed->scheme != "https") {
        return MakeError(ExchangeError(
            request.method, target,
            "unsupported protocol scheme " + QuoteText(parsed->scheme)));
      }
      auto next = NormaliseUrl(hop.url, &target);
      if (!next) {
        return MakeError(ExchangeError(
            request.method, hop.url,
            "failed to follow the Location header " + QuoteText(target)));
      }
      std::string next_url = std::move(*next);
      if (requests == kMaxRequests) {
        return MakeError(ExchangeError(request.method, next_url,
                                       "stopped after 10 redirects"));
      }
      int status = transfer->head.status;
      Drain(*transfer);
      transfer.reset();

      std::string method = MethodAfterRedirect(status, hop.method);
      if (method != hop.method) hop.body.reset();
      hop.method = std::move(method);
      std::string next_host;
      bool next_is_http = false;
      if (auto parsed = url::Parse(next_url)) {
        next_host = url::Hostname(parsed->host);
        next_is_http = parsed->scheme == "http";
      }
      hop.headers = HeadersAfterRedirect(std::move(hop.headers), initial_host,
                                         hop.url, next_host, next_is_http);
      hop.url = std::move(next_url);
      continue;
    }

    transfer->PrepareBody();
    return std::make_shared<HttpResponse>(std::move(transfer));
  }
}

std::shared_ptr<HttpClient> DefaultClient() {
  static const std::shared_ptr<HttpClient> client =
      std::make_shared<HttpClient>();
  return client;
}

std::string CanonicalHeaderKey(std::string_view name) {
  if (!std::ranges::all_of(name, IsTokenChar)) return std::string(name);
  std::string key(name);
  bool upper = true;
  for (char& c : key) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return key;
}

}  // namespace varquil::plov
