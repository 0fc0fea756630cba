#include "plov/transfer.h"

#include <algorithm>
#include <utility>

#include "base/duration_text.h"
#include "base/quote.h"
#include "fmt/format.h"
#include "plov/curl_errors.h"
#include "plov/easy_options.h"
#include "plov/headers.h"
#include "plov/proxy.h"

namespace varquil::plov {
namespace {

constexpr long kIdleConnections = 100;
// Bytes of a redirect's own body read so that its connection can be reused;
// a longer one is cut off with its connection.
constexpr size_t kRedirectDrainLimit = 4096;
constexpr auto kRedirectDrainTime = std::chrono::seconds(1);
// The longest wait for the pool between two looks at the phase bounds.
constexpr long kLongestWaitMs = 1000;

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
    if (CURLMcode code = (*api)->multi_setopt(handle, CURLMOPT_MAXCONNECTS,
                                              kIdleConnections);
        code != CURLM_OK) {
      return MakeError(fmt::format("libcurl refused CURLMOPT_MAXCONNECTS: {}",
                                   (*api)->multi_strerror(code)));
    }
    return handle;
  }();
  return multi;
}

// Hands every transfer of the pool that libcurl has ended its result.
void CollectEnded(CURLM* multi) {
  int left = 0;
  while (CURLMsg* message = LoadedCurl().multi_info_read(multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    Transfer* owner = nullptr;
    if (LoadedCurl().easy_getinfo(message->easy_handle, CURLINFO_PRIVATE,
                                  &owner) == CURLE_OK &&
        owner != nullptr) {
      owner->End(message->data.result);
    }
  }
}

Result<void> CheckHeaders(const HeaderList& headers) {
  for (const auto& [name, value] : headers) {
    if (!IsHeaderName(name)) {
      return MakeError("invalid header field name " + QuoteText(name));
    }
    if (!IsHeaderValue(value)) {
      return MakeError("invalid header field value for " + QuoteText(name));
    }
  }
  return {};
}

}  // namespace

Transfer::Transfer(const OutgoingRequest& request, const Target& target,
                   bool via_proxy, const ClientOptions& options)
    : exchange_timeout_(options.exchange_timeout),
      connect_timeout_(options.connect_timeout),
      tls_handshake_timeout_(options.tls_handshake_timeout),
      offers_gzip_(OffersGzip(request)),
      via_proxy_(via_proxy),
      host_name_(target.host),
      host_and_port_(target.host_and_port),
      body_(options.max_body_bytes) {}

Transfer::~Transfer() {
  if (state_ != State::kSetUp) {
    LoadedCurl().multi_remove_handle(*Pool(), easy_.get());
  }
}

Result<std::unique_ptr<Transfer>> Transfer::Start(
    const OutgoingRequest& request, const Target& target,
    const ClientOptions& options, std::chrono::milliseconds time_left) {
  if (auto checked = CheckHeaders(request.headers); !checked) {
    return std::unexpected(checked.error());
  }
  auto proxy = ProxyFor(target.https ? "https" : "http", target.host,
                        target.port, options.environment);
  if (!proxy) return std::unexpected(proxy.error());
  auto pool = Pool();
  if (!pool) return std::unexpected(pool.error());

  std::unique_ptr<Transfer> transfer(
      new Transfer(request, target, proxy->has_value(), options));
  transfer->easy_.reset(LoadedCurl().easy_init());
  if (!transfer->easy_) return MakeError("cannot initialise libcurl");
  CURL* easy = transfer->easy_.get();
  EasyInputs& inputs = transfer->inputs_;
  const bool tls =
      target.https || (*proxy && proxy->value().starts_with("https:"));
  Result<void> set_up = transfer->SetHandle();
  if (set_up) set_up = SetRequest(easy, request, target, inputs);
  if (set_up) set_up = SetConnection(easy, *proxy, options, time_left, inputs);
  if (set_up) set_up = SetTls(easy, tls, options, inputs);
  if (!set_up) return std::unexpected(set_up.error());

  if (LoadedCurl().multi_add_handle(*pool, easy) != CURLM_OK) {
    return MakeError("cannot start the transfer");
  }
  transfer->state_ = State::kConnecting;
  transfer->connect_started_ = Clock::now();
  return transfer;
}

Result<void> Transfer::SetHandle() {
  OptionSetter set(easy_.get());
  void* self = this;
  VARQUIL_SET_OPTION(set, CURLOPT_PRIVATE, self);
  VARQUIL_SET_OPTION(set, CURLOPT_ERRORBUFFER, error_text_.data());
  VARQUIL_SET_OPTION(set, CURLOPT_NOSIGNAL, 1L);
  // Removing a handle whose name lookup still runs would otherwise wait for
  // the resolver thread, which a silent name server holds for minutes after
  // the connect bound has passed; with this libcurl leaves the thread to end
  // on its own.
  VARQUIL_SET_OPTION(set, CURLOPT_QUICK_EXIT, 1L);
  VARQUIL_SET_OPTION(set, CURLOPT_SSL_CTX_FUNCTION, &Transfer::OnTlsStart);
  VARQUIL_SET_OPTION(set, CURLOPT_SSL_CTX_DATA, self);
  VARQUIL_SET_OPTION(set, CURLOPT_PREREQFUNCTION, &Transfer::OnConnected);
  VARQUIL_SET_OPTION(set, CURLOPT_PREREQDATA, self);
  VARQUIL_SET_OPTION(set, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  VARQUIL_SET_OPTION(set, CURLOPT_HEADERDATA, self);
  VARQUIL_SET_OPTION(set, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  VARQUIL_SET_OPTION(set, CURLOPT_WRITEDATA, self);
  return set.result();
}

Result<void> Transfer::AwaitHead() {
  if (auto cause = Drive([this] { return head_.done; })) {
    return MakeError(std::move(*cause));
  }
  if (head_.done) return {};
  if (result_ != CURLE_OK) return MakeError(Cause());
  return MakeError("the server sent no response");
}

void Transfer::Drain() {
  std::optional<uint64_t> length = DeclaredLength(head_.headers);
  if (state_ != State::kHeld || !length || *length > kRedirectDrainLimit) {
    return;
  }
  state_ = State::kDraining;
  if (Resume() != CURLE_OK) return;
  const Clock::time_point give_up = Clock::now() + kRedirectDrainTime;
  (void)Drive([give_up] { return Clock::now() >= give_up; });
}

Result<void> Transfer::PrepareBody() {
  return body_.Prepare(offers_gzip_, head_);
}

Result<Bytes> Transfer::ReadBody() {
  std::optional<std::string> failure;
  if (state_ == State::kHeld && !body_.stopped()) {
    state_ = State::kReading;
    if (CURLcode resumed = Resume(); resumed != CURLE_OK) End(resumed);
    failure = Drive([this] { return body_.stopped(); });
  }
  if (!failure && state_ == State::kEnded && result_ != CURLE_OK) {
    failure = Cause();
  }
  return body_.Finish(std::move(failure));
}

void Transfer::End(CURLcode result) {
  state_ = State::kEnded;
  result_ = result;
}

std::optional<Transfer::Clock::time_point> Transfer::PhaseDeadline() const {
  switch (state_) {
    case State::kConnecting:
      return connect_started_ + connect_timeout_;
    case State::kTlsHandshake:
      return tls_started_ + tls_handshake_timeout_;
    default:
      return std::nullopt;
  }
}

std::optional<std::string> Transfer::PhaseTimeout(Clock::time_point now) const {
  std::optional<Clock::time_point> deadline = PhaseDeadline();
  if (!deadline || now < *deadline) return std::nullopt;
  if (state_ == State::kConnecting) {
    return fmt::format("connecting to {}{} timed out after {}",
                       via_proxy_ ? "the proxy for " : "", host_and_port_,
                       DurationText(connect_timeout_));
  }
  return fmt::format("TLS handshake timed out after {}",
                     DurationText(tls_handshake_timeout_));
}

std::optional<std::string> Transfer::Drive(const std::function<bool()>& done) {
  CURLM* multi = *Pool();
  while (state_ != State::kEnded && !done()) {
    if (auto cause = PhaseTimeout(Clock::now())) return cause;
    int running = 0;
    if (CURLMcode code = LoadedCurl().multi_perform(multi, &running);
        code != CURLM_OK) {
      return LoadedCurl().multi_strerror(code);
    }
    CollectEnded(multi);
    if (state_ == State::kEnded || done()) break;
    // libcurl's own timers (the exchange's bound among them) say how long
    // to wait, and so does the bound of the connection phase.
    long wait_ms = -1;
    if (LoadedCurl().multi_timeout(multi, &wait_ms) != CURLM_OK ||
        wait_ms < 0 || wait_ms > kLongestWaitMs) {
      wait_ms = kLongestWaitMs;
    }
    if (std::optional<Clock::time_point> deadline = PhaseDeadline()) {
      auto until = std::chrono::ceil<std::chrono::milliseconds>(*deadline -
                                                                Clock::now());
      wait_ms = std::clamp<long>(until.count(), 0, wait_ms);
    }
    if (CURLMcode code = LoadedCurl().multi_poll(
            multi, nullptr, 0, static_cast<int>(wait_ms), nullptr);
        code != CURLM_OK) {
      return LoadedCurl().multi_strerror(code);
    }
  }
  return std::nullopt;
}

CURLcode Transfer::Resume() {
  return LoadedCurl().easy_pause(easy_.get(), CURLPAUSE_CONT);
}

std::string Transfer::Cause() const {
  FailedTransfer failure{
      .result = result_,
      .detail = error_text_[0] != '\0' ? error_text_.data()
                                       : LoadedCurl().easy_strerror(result_),
      .host_name = host_name_,
      .host_and_port = host_and_port_,
      .via_proxy = via_proxy_,
      .exchange_timeout = exchange_timeout_,
  };
  // Left at 0 when libcurl does not know them, which the texts allow for.
  (void)LoadedCurl().easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO,
                                  &failure.os_errno);
  (void)LoadedCurl().easy_getinfo(easy_.get(), CURLINFO_REQUEST_SIZE,
                                  &failure.request_size);
  return CauseOf(failure);
}

// libcurl calls this when it sets up TLS for a new connection, once the TCP
// connection (or a proxy's tunnel) is open; through an HTTPS proxy, once
// for the proxy and once for the server. CURLINFO_CONNECT_TIME_T would serve
// without a proxy, but through a tunnel it gives the time to the proxy, and
// the tunnel's set-up would count against the handshake.
CURLcode Transfer::OnTlsStart(CURL*, void*, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  transfer->state_ = State::kTlsHandshake;
  transfer->tls_started_ = Clock::now();
  return CURLE_OK;
}

// libcurl calls this once the connection stands (TLS included) or an idle
// one is reused, before the request goes out.
int Transfer::OnConnected(void* self, char*, char*, int, int) {
  static_cast<Transfer*>(self)->state_ = State::kWaitingForHead;
  return CURL_PREREQFUNC_OK;
}

// The head is read line by line here rather than with curl_easy_nextheader
// afterwards: the line that ends it is also what stops AwaitHead while the
// body is held back.
size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  transfer->head_.AddLine(std::string_view(data, size * count));
  if (transfer->head_.done && transfer->state_ < State::kHeld) {
    transfer->state_ = State::kHeld;
  }
  return size * count;
}

size_t Transfer::OnBody(char* data, size_t size, size_t count, void* self) {
  return static_cast<Transfer*>(self)->TakeBody(
      ByteView(reinterpret_cast<const uint8_t*>(data), size * count));
}

size_t Transfer::TakeBody(ByteView bytes) {
  switch (state_) {
    case State::kReading:
      return body_.Add(bytes) ? bytes.size() : 0;
    case State::kDraining:
      drained_ += bytes.size();
      return drained_ > kRedirectDrainLimit ? 0 : bytes.size();
    default:
      // Held back in the connection until the body is read; libcurl hands
      // the same bytes over again then.
      return CURL_WRITEFUNC_PAUSE;
  }
}

}  // namespace varquil::plov
