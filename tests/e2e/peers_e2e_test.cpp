// The issuer chain walk through the built binary against real peers: nginx
// serving the certificates of make_peer_certs.sh over HTTP/1.1 and, on its
// TLS port, HTTP/2 through ALPN, gzip on; tinyproxy as the forward proxy
// for plain HTTP and for CONNECT, once open and once demanding basic
// authentication. Each test process has a network and a hosts file of its
// own (EnterPrivateNetwork) in which issuer.test is 127.0.0.1: a name that
// the binary and the proxy resolve, where a loopback address would never
// be sent through a proxy. Every daemon runs in the foreground with a
// config made in a temporary folder, on the fixed ports of that network,
// as the test's user or, under root, as nobody. A test is skipped
// only when a daemon it needs is not installed. The hostile peers stay
// python servers (chain_walk_e2e_test, hostile_e2e_test).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/peer_daemons.h"
#include "e2e/walk_texts.h"
#include "support/run_binary.h"
#include "support/script_fixtures.h"

namespace varquil::testing {
namespace {

namespace fs = std::filesystem;

// The ports of the test's own network, as the certificates name them.
constexpr int kHttpPort = 8080;
constexpr int kHttpsPort = 8443;
constexpr int kProxyPort = 3128;
constexpr int kAuthProxyPort = 3129;

constexpr std::string_view kHosts =
    "127.0.0.1 localhost\n::1 localhost\n127.0.0.1 issuer.test\n";

// nginx logs one line per request: protocol, method, URI, status, the
// response's Content-Encoding, via=tinyproxy for a request that came
// through the proxy (else via=-) and the Referer; then, after "|", the
// User-Agent and, after another "|", the connection's serial number.
// @DIR@ is the folder of its files.
constexpr std::string_view kNginxConfig = R"(daemon off;
worker_processes 1;
pid @DIR@/nginx.pid;
lock_file @DIR@/nginx.lock;
error_log @DIR@/nginx.log info;
events {
  worker_connections 64;
}
http {
  client_body_temp_path @DIR@/tmp/body;
  proxy_temp_path @DIR@/tmp/proxy;
  fastcgi_temp_path @DIR@/tmp/fastcgi;
  uwsgi_temp_path @DIR@/tmp/uwsgi;
  scgi_temp_path @DIR@/tmp/scgi;
  types {
    application/pkix-cert cer;
    application/x-pem-file pem;
    application/pkcs7-mime p7c;
  }
  default_type application/octet-stream;
  map $http_via $via {
    "" -;
    ~tinyproxy tinyproxy;
    default other;
  }
  log_format walk '$server_protocol $request_method $request_uri $status '
                  '$sent_http_content_encoding via=$via referer=$http_referer'
                  '|$http_user_agent|$connection';
  access_log @DIR@/access.log walk;
  gzip on;
  gzip_min_length 0;
  gzip_proxied any;
  gzip_types application/pkix-cert application/x-pem-file
             application/pkcs7-mime;
  server {
    listen 127.0.0.1:8080;
    listen 127.0.0.1:8443 ssl http2;
    server_name issuer.test;
    ssl_certificate @DIR@/tls.pem;
    ssl_certificate_key @DIR@/tls.key;
    root @DIR@/www;
    location /301/ {
      rewrite ^/301/(.*)$ /$1 permanent;
    }
    location /302/ {
      absolute_redirect off;
      rewrite ^/302/(.*)$ /$1 redirect;
    }
    location ~ ^/308/(?<rest>.*)$ {
      return 308 /$rest;
    }
    location ~ ^/to-http/(?<file>.*)$ {
      return 301 http://issuer.test:8080/$file;
    }
  }
}
)";

// tinyproxy logs a line "... Request (file descriptor N): REQUEST LINE"
// for every request it reads. @DIR@ is the folder of its files, @AUTH@
// empty or the credentials it demands.
constexpr std::string_view kTinyproxyConfig = R"(Port @PORT@
Listen 127.0.0.1
Timeout 30
MaxClients 16
LogFile "@DIR@/tinyproxy.log"
LogLevel Connect
PidFile "@DIR@/tinyproxy.pid"
@AUTH@
)";

constexpr std::string_view kProxyUser = "walker";
constexpr std::string_view kProxyPassword = "s3cret";

// One walk through the peers: the leaf-LEAF.pem item, the environment it
// runs with, and what the binary, nginx and the proxies show of it. In the
// texts $HTTP and $HTTPS stand for nginx's two URLs, $PROXY for the open
// proxy, $AUTH_PROXY for the other with the credentials it demands and
// $BARE_AUTH_PROXY for it without them.
struct WalkCase {
  std::string name;
  std::string leaf;
  std::string url;  // the leaf's CA-issuers URL
  std::map<std::string, std::string> env;
  // The lines nginx logs, up to the User-Agent.
  std::vector<std::string> nginx;
  // The request lines each proxy logs.
  std::vector<std::string> proxy;
  std::vector<std::string> auth_proxy;
  // The log lines after the item's own.
  std::string log;
  bool reaches_root = true;
};

void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.name; }

std::string Fill(std::string text) {
  text = ReplaceAll(std::move(text), "$HTTPS",
                    "https://issuer.test:" + std::to_string(kHttpsPort));
  text = ReplaceAll(std::move(text), "$HTTP",
                    "http://issuer.test:" + std::to_string(kHttpPort));
  const std::string auth_proxy = "127.0.0.1:" + std::to_string(kAuthProxyPort);
  text =
      ReplaceAll(std::move(text), "$BARE_AUTH_PROXY", "http://" + auth_proxy);
  text = ReplaceAll(std::move(text), "$AUTH_PROXY",
                    "http://" + std::string(kProxyUser) + ":" +
                        std::string(kProxyPassword) + "@" + auth_proxy);
  return ReplaceAll(std::move(text), "$PROXY",
                    "http://127.0.0.1:" + std::to_string(kProxyPort));
}

std::vector<std::string> Fill(std::vector<std::string> lines) {
  for (std::string& line : lines) line = Fill(std::move(line));
  return lines;
}

void WriteText(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// One request as nginx logged it.
struct NginxRequest {
  std::string summary;  // up to the User-Agent
  std::string user_agent;
  std::string connection;
};

// What the test process keeps from its first test to its end: a temporary
// folder, the certificates, and the network it entered, once, since the
// daemons of a later suite must find the same hosts file.
struct Setting {
  fs::path dir;  // empty when it could not be made
  fs::path certs;
  std::string network_error;

  Setting() {
    std::string pattern =
        (fs::temp_directory_path() / "varquil-peers-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir = pattern;
    // Daemons that run as nobody find their folders below it.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    certs = ScriptFixtureDir("tests/e2e/make_peer_certs.sh", "tests/peers");
    WriteText(dir / "hosts", kHosts);
    network_error = EnterPrivateNetwork(dir / "hosts");
  }
  ~Setting() {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
};

const Setting& Here() {
  static const Setting setting;
  return setting;
}

// A fresh folder for one daemon below the process's own.
fs::path DaemonDir(std::string_view name) {
  fs::path dir = Here().dir / name;
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  fs::create_directories(dir);
  return dir;
}

class PeersE2eTest : public ::testing::Test {
 protected:
  struct Peer {
    std::unique_ptr<Daemon> daemon;
    std::unique_ptr<LogLines> log;
  };

  static void TearDownTestSuite() { StopPeers(); }

  static void StopPeers() {
    for (Peer* peer : {&nginx_, &proxy_, &auth_proxy_}) {
      peer->daemon.reset();
      peer->log.reset();
    }
  }

  void SetUp() override {
    ASSERT_FALSE(Here().dir.empty()) << "no temporary folder";
    ASSERT_FALSE(Here().certs.empty()) << "make_peer_certs.sh failed";
    ASSERT_EQ(Here().network_error, "")
        << "the peers need a network and a hosts file of their own, which "
           "takes root or user namespaces";
  }

  // Starts nginx, and with `proxies` both tinyproxy instances, unless they
  // run already; skips the test when one of them is not installed.
  void StartPeers(bool proxies) {
    if (!nginx_.daemon) {
      std::string nginx = FindProgram("nginx");
      if (nginx.empty()) {
        GTEST_SKIP() << "nginx is not installed (scripts/setup.sh installs "
                        "it): the walks through a real web server are not "
                        "tried";
      }
      StartNginx(nginx);
      ASSERT_TRUE(nginx_.daemon) << "nginx did not start";
    }
    if (!proxies || proxy_.daemon) return;
    std::string tinyproxy = FindProgram("tinyproxy");
    if (tinyproxy.empty()) {
      GTEST_SKIP() << "tinyproxy is not installed (scripts/setup.sh installs "
                      "it): the walks through a real proxy are not tried";
    }
    StartTinyproxy(tinyproxy, kProxyPort, "", &proxy_);
    StartTinyproxy(tinyproxy, kAuthProxyPort,
                   "BasicAuth " + std::string(kProxyUser) + " " +
                       std::string(kProxyPassword),
                   &auth_proxy_);
    ASSERT_TRUE(proxy_.daemon && auth_proxy_.daemon)
        << "tinyproxy did not start";
  }

  // Runs the binary in the certificates' folder with colours off, the
  // generated root as the only trusted one, and no proxy variables but
  // those of `env`.
  static RunOutcome Walk(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env = {}) {
    RunOptions options;
    options.working_dir = Here().certs.string();
    options.timeout_seconds = 30;
    options.env = {
        {"NO_COLOR", "1"},
        {"SSL_CERT_FILE", (Here().certs / "trust/root.pem").string()},
        {"SSL_CERT_DIR", (Here().certs / "trust/dir").string()}};
    for (const char* name :
         {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY", "http_proxy",
          "https_proxy", "all_proxy", "no_proxy", "REQUEST_METHOD"}) {
      options.env[name] = std::nullopt;
    }
    for (const auto& [name, value] : env) options.env[name] = Fill(value);
    return RunBinary(args, options);
  }

  // The requests nginx logged since the last call, once there are
  // `count` of them (or after 5 s).
  static std::vector<NginxRequest> NginxRequests(size_t count) {
    std::vector<NginxRequest> requests;
    for (const std::string& line : nginx_.log->Next(count)) {
      size_t agent = line.find('|');
      size_t connection = line.rfind('|');
      requests.push_back({line.substr(0, agent),
                          line.substr(agent + 1, connection - agent - 1),
                          line.substr(connection + 1)});
    }
    return requests;
  }

  // The request lines a proxy logged since the last call. tinyproxy logs
  // a request before it forwards it, so they are all there once the
  // binary has its answers.
  static std::vector<std::string> ProxyRequests(const Peer& proxy) {
    if (!proxy.log) return {};
    constexpr std::string_view kMark = "]: Request (file descriptor ";
    std::vector<std::string> requests;
    for (const std::string& line : proxy.log->Next()) {
      size_t mark = line.find(kMark);
      size_t colon = line.find("): ", mark);
      if (mark != std::string::npos && colon != std::string::npos) {
        requests.push_back(line.substr(colon + 3));
      }
    }
    return requests;
  }

  static Peer nginx_;
  static Peer proxy_;
  static Peer auth_proxy_;

 private:
  // Root runs the daemons as nobody, with their folders handed over.
  static std::optional<DaemonUser> RunAs(const fs::path& dir) {
    if (geteuid() != 0) return std::nullopt;
    DaemonUser nobody = Nobody();
    if (!HandOver(dir, nobody)) ADD_FAILURE() << "chown " << dir;
    return nobody;
  }

  static void StartNginx(const std::string& nginx) {
    const fs::path dir = DaemonDir("nginx");
    fs::create_directories(dir / "tmp");
    fs::copy(Here().certs / "www", dir / "www", fs::copy_options::recursive);
    for (const char* name : {"tls.pem", "tls.key"}) {
      fs::copy_file(Here().certs / name, dir / name);
    }
    std::string config =
        ReplaceAll(std::string(kNginxConfig), "@DIR@", dir.string());
    WriteText(dir / "nginx.conf", config);
    WriteText(dir / "access.log", "");
    nginx_.log = std::make_unique<LogLines>(dir / "access.log");
    nginx_.daemon =
        Daemon::Start({nginx, "-e", (dir / "nginx.log").string(), "-p",
                       dir.string(), "-c", (dir / "nginx.conf").string()},
                      kHttpPort, dir / "nginx.log", RunAs(dir));
  }

  static void StartTinyproxy(const std::string& tinyproxy, int port,
                             const std::string& auth, Peer* peer) {
    const fs::path dir = DaemonDir("tinyproxy-" + std::to_string(port));
    std::string config =
        ReplaceAll(std::string(kTinyproxyConfig), "@AUTH@", auth);
    config = ReplaceAll(std::move(config), "@PORT@", std::to_string(port));
    config = ReplaceAll(std::move(config), "@DIR@", dir.string());
    WriteText(dir / "tinyproxy.conf", config);
    peer->log = std::make_unique<LogLines>(dir / "tinyproxy.log");
    peer->daemon = Daemon::Start(
        {tinyproxy, "-d", "-c", (dir / "tinyproxy.conf").string()}, port,
        dir / "daemon.log", RunAs(dir));
  }
};

PeersE2eTest::Peer PeersE2eTest::nginx_;
PeersE2eTest::Peer PeersE2eTest::proxy_;
PeersE2eTest::Peer PeersE2eTest::auth_proxy_;

class PeerWalkE2eTest : public PeersE2eTest,
                        public ::testing::WithParamInterface<WalkCase> {};

TEST_P(PeerWalkE2eTest, ShowsTheIssuers) {
  const WalkCase& c = GetParam();
  StartPeers(!c.env.empty());
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string item = "leaf-" + c.leaf + ".pem";
  RunOutcome run = Walk({item}, c.env);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(IssuerSection(run.out),
            c.reaches_root ? IssuerSectionToRoot(Fill(c.url))
                           : ReplaceAll(std::string(kStoppedIssuerSection),
                                        "$URL", Fill(c.url)));
  EXPECT_EQ(run.err, ItemHeader(item) + Fill(c.log));
  std::vector<std::string> summaries;
  for (const NginxRequest& request : NginxRequests(c.nginx.size())) {
    summaries.push_back(request.summary);
    EXPECT_EQ(request.user_agent, "Dornab PLOV/1.0") << request.summary;
  }
  EXPECT_EQ(summaries, Fill(c.nginx));
  EXPECT_EQ(ProxyRequests(proxy_), Fill(c.proxy));
  EXPECT_EQ(ProxyRequests(auth_proxy_), Fill(c.auth_proxy));
}

// The line nginx logs of a GET for `path` answered with a gzip body.
std::string Gzipped(std::string_view protocol, std::string_view path,
                    std::string_view via = "-",
                    std::string_view referer = "-") {
  return std::string(protocol) + " GET " + std::string(path) +
         " 200 gzip via=" + std::string(via) +
         " referer=" + std::string(referer);
}

const std::map<std::string, std::string> kBothProxies = {
    {"HTTP_PROXY", "$PROXY"}, {"HTTPS_PROXY", "$PROXY"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, PeerWalkE2eTest,
    ::testing::Values(
        // Each form of issuer body, gzip-encoded by nginx.
        WalkCase{.name = "Der",
                 .leaf = "der",
                 .url = "$HTTP/intermediate.cer",
                 .nginx = {Gzipped("HTTP/1.1", "/intermediate.cer"),
                           Gzipped("HTTP/1.1", "/root.cer")}},
        WalkCase{.name = "Pem",
                 .leaf = "pem",
                 .url = "$HTTP/intermediate.pem",
                 .nginx = {Gzipped("HTTP/1.1", "/intermediate.pem"),
                           Gzipped("HTTP/1.1", "/root.cer")}},
        WalkCase{.name = "Pkcs7",
                 .leaf = "p7c",
                 .url = "$HTTP/intermediate.p7c",
                 .nginx = {Gzipped("HTTP/1.1", "/intermediate.p7c"),
                           Gzipped("HTTP/1.1", "/root.cer")}},
        WalkCase{.name = "Pkcs7WithTwoCertificates",
                 .leaf = "pair",
                 .url = "$HTTP/pair.p7c",
                 .nginx = {Gzipped("HTTP/1.1", "/pair.p7c"),
                           Gzipped("HTTP/1.1", "/root.cer")},
                 .log = "Warning: Multiple certificates found at "
                        "$HTTP/pair.p7c, using the first one\n"},
        WalkCase{.name = "Http2",
                 .leaf = "h2",
                 .url = "$HTTPS/intermediate.cer",
                 .nginx = {Gzipped("HTTP/2.0", "/intermediate.cer"),
                           Gzipped("HTTP/1.1", "/root.cer")}},
        // Redirects: absolute and relative Location, over HTTP/1.1 and
        // HTTP/2; the next request names the one before as its Referer.
        WalkCase{.name = "Redirect301",
                 .leaf = "301",
                 .url = "$HTTP/301/intermediate.cer",
                 .nginx = {"HTTP/1.1 GET /301/intermediate.cer 301 - via=- "
                           "referer=-",
                           Gzipped("HTTP/1.1", "/intermediate.cer", "-",
                                   "$HTTP/301/intermediate.cer"),
                           Gzipped("HTTP/1.1", "/root.cer")}},
        WalkCase{.name = "Redirect302Relative",
                 .leaf = "302",
                 .url = "$HTTP/302/intermediate.cer",
                 .nginx = {"HTTP/1.1 GET /302/intermediate.cer 302 - via=- "
                           "referer=-",
                           Gzipped("HTTP/1.1", "/intermediate.cer", "-",
                                   "$HTTP/302/intermediate.cer"),
                           Gzipped("HTTP/1.1", "/root.cer")}},
        WalkCase{.name = "Http2Redirect308",
                 .leaf = "h2-308",
                 .url = "$HTTPS/308/intermediate.cer",
                 .nginx = {"HTTP/2.0 GET /308/intermediate.cer 308 - via=- "
                           "referer=-",
                           Gzipped("HTTP/2.0", "/intermediate.cer", "-",
                                   "$HTTPS/308/intermediate.cer"),
                           Gzipped("HTTP/1.1", "/root.cer")}},
        // No Referer from https to http.
        WalkCase{.name = "Http2RedirectToHttp",
                 .leaf = "h2-to-http",
                 .url = "$HTTPS/to-http/intermediate.cer",
                 .nginx = {"HTTP/2.0 GET /to-http/intermediate.cer 301 - via=- "
                           "referer=-",
                           Gzipped("HTTP/1.1", "/intermediate.cer"),
                           Gzipped("HTTP/1.1", "/root.cer")}},
        WalkCase{
            .name = "Http2NotFound",
            .leaf = "h2-404",
            .url = "$HTTPS/missing.cer",
            .nginx = {"HTTP/2.0 GET /missing.cer 404 gzip via=- referer=-"},
            .log = "Failed to fetch issuer certificate from "
                   "$HTTPS/missing.cer: HTTP 404\n",
            .reaches_root = false},
        // Proxies from the environment.
        WalkCase{
            .name = "HttpProxy",
            .leaf = "der",
            .url = "$HTTP/intermediate.cer",
            .env = {{"HTTP_PROXY", "$PROXY"}},
            .nginx = {Gzipped("HTTP/1.1", "/intermediate.cer", "tinyproxy"),
                      Gzipped("HTTP/1.1", "/root.cer", "tinyproxy")},
            .proxy = {"GET $HTTP/intermediate.cer HTTP/1.1",
                      "GET $HTTP/root.cer HTTP/1.1"}},
        WalkCase{.name = "HttpsProxyTunnelsHttp2",
                 .leaf = "h2",
                 .url = "$HTTPS/intermediate.cer",
                 .env = {{"HTTPS_PROXY", "$PROXY"}},
                 .nginx = {Gzipped("HTTP/2.0", "/intermediate.cer"),
                           Gzipped("HTTP/1.1", "/root.cer")},
                 .proxy = {"CONNECT issuer.test:8443 HTTP/1.1"}},
        WalkCase{.name = "BothProxies",
                 .leaf = "h2",
                 .url = "$HTTPS/intermediate.cer",
                 .env = kBothProxies,
                 .nginx = {Gzipped("HTTP/2.0", "/intermediate.cer"),
                           Gzipped("HTTP/1.1", "/root.cer", "tinyproxy")},
                 .proxy = {"CONNECT issuer.test:8443 HTTP/1.1",
                           "GET $HTTP/root.cer HTTP/1.1"}},
        WalkCase{.name = "NoProxyGoesDirect",
                 .leaf = "h2",
                 .url = "$HTTPS/intermediate.cer",
                 .env = {{"HTTP_PROXY", "$PROXY"},
                         {"HTTPS_PROXY", "$PROXY"},
                         {"NO_PROXY", "other.test,issuer.test"}},
                 .nginx = {Gzipped("HTTP/2.0", "/intermediate.cer"),
                           Gzipped("HTTP/1.1", "/root.cer")}},
        // The leaf names 127.0.0.1, the intermediate issuer.test.
        WalkCase{.name = "LoopbackAddressNeverProxied",
                 .leaf = "loopback",
                 .url = "http://127.0.0.1:8080/intermediate.cer",
                 .env = {{"HTTP_PROXY", "$PROXY"}},
                 .nginx = {Gzipped("HTTP/1.1", "/intermediate.cer"),
                           Gzipped("HTTP/1.1", "/root.cer", "tinyproxy")},
                 .proxy = {"GET $HTTP/root.cer HTTP/1.1"}},
        // A proxy that demands basic authentication.
        WalkCase{.name = "AuthProxyWithCredentials",
                 .leaf = "h2",
                 .url = "$HTTPS/intermediate.cer",
                 .env = {{"HTTP_PROXY", "$AUTH_PROXY"},
                         {"HTTPS_PROXY", "$AUTH_PROXY"}},
                 .nginx = {Gzipped("HTTP/2.0", "/intermediate.cer"),
                           Gzipped("HTTP/1.1", "/root.cer", "tinyproxy")},
                 .auth_proxy = {"CONNECT issuer.test:8443 HTTP/1.1",
                                "GET $HTTP/root.cer HTTP/1.1"}},
        WalkCase{.name = "AuthProxyWithoutCredentials",
                 .leaf = "der",
                 .url = "$HTTP/intermediate.cer",
                 .env = {{"HTTP_PROXY", "$BARE_AUTH_PROXY"}},
                 .auth_proxy = {"GET $HTTP/intermediate.cer HTTP/1.1"},
                 .log = "Failed to fetch issuer certificate from "
                        "$HTTP/intermediate.cer: HTTP 407\n",
                 .reaches_root = false},
        WalkCase{.name = "AuthProxyWithoutCredentialsRefusesTunnel",
                 .leaf = "h2",
                 .url = "$HTTPS/intermediate.cer",
                 .env = {{"HTTPS_PROXY", "$BARE_AUTH_PROXY"}},
                 .auth_proxy = {"CONNECT issuer.test:8443 HTTP/1.1"},
                 .log = "Failed to fetch issuer certificate from "
                        "$HTTPS/intermediate.cer: Get "
                        "\"$HTTPS/intermediate.cer\": connection failed: "
                        "CONNECT tunnel failed, response 407\n",
                 .reaches_root = false}),
    [](const auto& row) { return row.param.name; });

// Every download of a run goes over one kept-alive connection per
// protocol: the requests of two items share the connection that nginx
// numbers.
TEST_F(PeersE2eTest, DownloadsOfARunShareAConnection) {
  StartPeers(false);
  if (IsSkipped() || HasFatalFailure()) return;
  struct Case {
    std::string leaf;
    std::map<std::string, size_t> requests;  // per protocol
  };
  const std::vector<Case> kCases = {
      {"leaf-der.pem", {{"HTTP/1.1", 4}}},
      {"leaf-h2.pem", {{"HTTP/1.1", 2}, {"HTTP/2.0", 2}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.leaf);
    RunOutcome run = Walk({c.leaf, c.leaf});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, ItemHeader(c.leaf) + ItemHeader(c.leaf));
    size_t total = 0;
    for (const auto& [protocol, count] : c.requests) total += count;
    std::map<std::string, size_t> requests;
    std::map<std::string, std::set<std::string>> connections;
    for (const NginxRequest& request : NginxRequests(total)) {
      std::string protocol =
          request.summary.substr(0, request.summary.find(' '));
      ++requests[protocol];
      connections[protocol].insert(request.connection);
    }
    EXPECT_EQ(requests, c.requests);
    for (const auto& [protocol, ids] : connections) {
      EXPECT_EQ(ids.size(), 1u) << protocol;
    }
  }
}

// An issuer of a megabyte, gzip-encoded over HTTP/2: the body arrives
// whole, and its full report shows all 2,525,001 digits of its serial.
TEST_F(PeersE2eTest, MegabyteIssuerOverHttp2) {
  StartPeers(false);
  if (IsSkipped() || HasFatalFailure()) return;
  RunOutcome run = Walk({"--chain", "leaf-h2-big.pem"});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, ItemHeader("leaf-h2-big.pem"));
  const std::string serial_line =
      "│     │  ├─ Serial Number: 1" + std::string(2'525'000, '0') + "\n";
  EXPECT_NE(run.out.find(serial_line), std::string::npos);
  std::vector<std::string> summaries;
  for (const NginxRequest& request : NginxRequests(2)) {
    summaries.push_back(request.summary);
  }
  EXPECT_EQ(summaries,
            (std::vector<std::string>{Gzipped("HTTP/2.0", "/big-serial.cer"),
                                      Gzipped("HTTP/1.1", "/root.cer")}));
}

}  // namespace
}  // namespace varquil::testing
