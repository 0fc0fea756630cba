#include "driver/run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/host_probe.h"
#include "x509/parse_certificate.h"

namespace varquil::driver {
namespace {

namespace fs = std::filesystem;

// A file descriptor whose whole content can be read back.
class Capture {
 public:
  // The Capture owns this descriptor, so whatever borrows it through fd() must finish before the
  // Capture is destroyed.
  Capture() : fd_(memfd_create("capture", MFD_CLOEXEC)) {}
  ~Capture() { close(fd_); }
  int fd() const { return fd_; }
  std::string Text() const {
    std::string text;
    char buffer[4096];
    ssize_t n;
    off_t offset = 0;
    // pread takes its own offset: it starts at 0 although the writer has left the shared offset at
    // the end, and it does not move the place where later writes land. End of file and a read
    // error both end the loop.
    while ((n = pread(fd_, buffer, sizeof buffer, offset)) > 0) {
      text.append(buffer, static_cast<size_t>(n));
      offset += n;
    }
    return text;
  }

 private:
  int fd_;
};

// A descriptor to read `text` from.
int InputFd(std::string_view text) {
  // The caller owns the returned descriptor. Tests that store it in Fake::in leave the closing to
  // the Fake's destructor.
  int fd = memfd_create("input", MFD_CLOEXEC);
  if (write(fd, text.data(), text.size()) !=
      static_cast<ssize_t>(text.size())) {
    ADD_FAILURE() << "cannot fill input";
  }
  // Run reads from the current offset, which the write has moved past the text.
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Only `der` is filled in. The fake printer uses those bytes as the certificate's name, so
// Cert("leaf") shows up as "leaf" in `printed` and in the rendered tree.
x509::Certificate Cert(std::string_view der) {
  x509::Certificate cert;
  cert.der = SharedBytes::Copy(AsBytes(der));
  return cert;
}

// Records what Run hands to its services; answers from its fields.
struct Fake {
  std::vector<std::string> parsed;  // the bytes given to ParseFile
  std::vector<std::string> passwords;
  // The default is success with an empty list, which sends Run on to the host probe. Tests that
  // want a file to be enough put a certificate here.
  Result<x509::CertificateList> parse_result = x509::CertificateList{};
  std::vector<std::pair<std::string, std::string>> probed;
  // Success without a certificate is a different answer from an error: the run goes on and writes
  // an empty tree.
  Result<std::optional<x509::Certificate>> host_result =
      std::optional<x509::Certificate>();
  std::vector<std::string> printed;  // der of each certificate printed
  std::vector<std::pair<bool, bool>> print_flags;
  // Success unless a test puts an error here.
  Result<void> print_result;

  Capture out;
  Capture err;
  // -1 stands for no standard input; the destructor closes only a descriptor that was really set.
  int in = -1;

  ~Fake() {
    if (in >= 0) close(in);
  }

  // The callbacks capture `this`, so the Fake must stay in place and outlive the Services. They
  // look at the result fields when called, but the descriptors are copied here, so `in` has to be
  // set before Make.
  Services Make() {
    Services s;
    s.parse_file = [this](ByteView data, std::string_view password) {
      // The bytes are copied into a string because the view is only known to be good during the
      // call.
      parsed.emplace_back(AsText(data));
      passwords.emplace_back(password);
      return parse_result;
    };
    s.read_host = [this](std::string_view host, std::string_view port) {
      probed.emplace_back(host, port);
      return host_result;
    };
    s.print_cert = [this](const x509::Certificate& cert,
                          report::ReportTree& tree, bool full_chain,
                          bool top_level) -> Result<void> {
      std::string name(AsText(cert.der));
      printed.push_back(name);
      print_flags.emplace_back(full_chain, top_level);
      // The call is recorded before this check, so a failing print still counts as printed, but it
      // adds nothing to the tree.
      if (!print_result) return print_result;
      // Adds the name with one detail line below it, then steps back to the starting level, so
      // that whatever Run appends next is no child of this certificate.
      tree.Append(name);
      tree.Indent();
      tree.Append(name + " detail");
      tree.Outdent();
      return {};
    };
    s.stdin_fd = in;
    s.stdout_fd = out.fd();
    s.stderr_fd = err.fd();
    return s;
  }
};

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // directories.
    dir_ = fs::temp_directory_path() /
           ("run_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, std::string_view content) {
    // The stream is a temporary, destroyed at the end of this statement, so the content is flushed
    // and the file closed before the path is returned.
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return (dir_ / name).string();
  }

  fs::path dir_;
};

TEST_F(RunTest, NoItemsReadsStandardInputAfterThePrompt) {
  Fake fake;
  fake.in = InputFd("piped bytes");
  cli::FlagSet flags;
  flags.Set("pass", "secret");
  flags.Set("path", "true");  // plays no part for "-"
  // The qualifier is needed: inside a fixture a plain Run would find the member function of
  // ::testing::Test. The empty item list must act like the single item "-".
  ASSERT_TRUE(driver::Run(flags, {}, fake.Make()).has_value());
  EXPECT_EQ(fake.err.Text(), "Waiting to read from stdin...\n");
  EXPECT_EQ(fake.parsed, std::vector<std::string>{"piped bytes"});
  EXPECT_EQ(fake.passwords, std::vector<std::string>{"secret"});
  // Nothing found: "-" is then probed as a host name.
  EXPECT_EQ(fake.probed,
            (std::vector<std::pair<std::string, std::string>>{{"-", "443"}}));
}

TEST_F(RunTest, StandardInputIsReadOnlyOnce) {
  Fake fake;
  fake.in = InputFd("once");
  ASSERT_TRUE(driver::Run(cli::FlagSet(), {"-", "-"}, fake.Make()).has_value());
  // Both items share one descriptor. The first reads it to its end, so the second hands the parser
  // an empty input instead of "once" again.
  EXPECT_EQ(fake.parsed, (std::vector<std::string>{"once", ""}));
  EXPECT_EQ(fake.err.Text(),
            "Waiting to read from stdin...\nWaiting to read from stdin...\n");
}

TEST_F(RunTest, UnreadableStandardInputIsFatal) {
  Fake fake;
  // A directory can be opened for reading, but read() on it fails, which puts the failure in the
  // reading step and not in the opening.
  fake.in = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  auto done = driver::Run(cli::FlagSet(), {"-", "later"}, fake.Make());
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().message, "Error reading from stdin: Is a directory");
  // Nothing parsed and nothing probed shows that the failed item did not fall back to the host
  // probe and that "later" was not reached.
  EXPECT_TRUE(fake.parsed.empty());
  EXPECT_TRUE(fake.probed.empty());
  EXPECT_EQ(fake.out.Text(), "");
}

TEST_F(RunTest, ChoosesBetweenFileAndHost) {
  std::string file = Write("cert.pem", "file bytes");
  fs::create_directory(dir_ / "dir");
  fs::create_symlink(file, dir_ / "link");
  // The target is never created, so following this link finds nothing.
  fs::create_symlink(dir_ / "missing", dir_ / "dangling");
  fs::create_symlink(dir_ / "dir", dir_ / "dirlink");
  // A socket is found and is no directory, but it cannot be opened.
  std::string socket_path = (dir_ / "sock").string();
  // It is bind that creates the entry in the file system. The descriptor stays open until the
  // cases are done, though open() on such an entry fails in any case.
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, because copy() adds no terminating NUL: the zeroed array must keep at least one
  // byte after the path.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  // Whatever is read yields a certificate; an item that is not read is
  // probed as a host instead.
  struct Case {
    std::string item;
    bool path_flag;
    // nullopt means the parser must not be called at all, while an empty string means it was
    // called with no bytes, as for /dev/null.
    std::optional<std::string> read;  // the bytes ParseFile received
  };
  const std::vector<Case> kCases = {
      {file, false, "file bytes"},
      {(dir_ / "link").string(), false, "file bytes"},
      {"/dev/null", false, ""},  // not a directory, so it is read
      {(dir_ / "dir").string(), false, std::nullopt},
      {(dir_ / "dirlink").string(), false, std::nullopt},
      {(dir_ / "dangling").string(), false, std::nullopt},
      {(dir_ / "missing").string(), false, std::nullopt},
      {file, true, "file bytes"},
      {(dir_ / "missing").string(), true, std::nullopt},
      {(dir_ / "dir").string(), true, std::nullopt},
      // Found but unreadable, or not found through a path that runs into a
      // file: probed as hosts, with --path or without.
      {socket_path, false, std::nullopt},
      {socket_path, true, std::nullopt},
      {file + "/x", false, std::nullopt},
      {file + "/x", true, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.item + (c.path_flag ? " with --path" : ""));
    Fake fake;
    // With a certificate ready, a file that is read needs no host probe, so each case shows
    // exactly one of the two routes.
    fake.parse_result = x509::CertificateList{Cert("from file")};
    cli::FlagSet flags;
    // Without --path the flag is set to "false", not left out, so its value has to be looked at
    // and not just its presence.
    flags.Set("path", c.path_flag ? "true" : "false");
    ASSERT_TRUE(driver::Run(flags, {c.item}, fake.Make()).has_value());
    if (c.read) {
      EXPECT_EQ(fake.parsed, std::vector<std::string>{*c.read});
      EXPECT_TRUE(fake.probed.empty());
      EXPECT_EQ(fake.printed, std::vector<std::string>{"from file"});
    } else {
      EXPECT_TRUE(fake.parsed.empty());
      ASSERT_EQ(fake.probed.size(), 1u);
      // Only the host is compared: a path that is not read must arrive unchanged as the host name.
      EXPECT_EQ(fake.probed[0].first, c.item);
    }
    EXPECT_EQ(fake.err.Text(), "");  // the prompt is for "-" only
  }
  close(listener);
}

TEST_F(RunTest, NoCertificateFromTheHostGivesAnEmptyTree) {
  Fake fake;
  ASSERT_TRUE(
      driver::Run(cli::FlagSet(), {"https://example.com:8443/x"}, fake.Make())
          .has_value());
  EXPECT_EQ(fake.probed, (std::vector<std::pair<std::string, std::string>>{
                             {"example.com", "8443"}}));
  // The first three lines come from the host probe. The empty tree adds just the line feed that
  // follows any tree, hence the blank line at the end.
  EXPECT_EQ(fake.out.Text(),
            "example.com\n8443\nReading from host: example.com 8443\n\n");
  EXPECT_TRUE(fake.printed.empty());
}

TEST_F(RunTest, EveryCertificateIsReportedAndFollowedByASeparator) {
  Fake fake;
  fake.in = InputFd("two");
  fake.parse_result = x509::CertificateList{Cert("first"), Cert("second")};
  cli::FlagSet flags;
  flags.Set("chain", "true");
  ASSERT_TRUE(driver::Run(flags, {"-"}, fake.Make()).has_value());

  EXPECT_EQ(fake.printed, (std::vector<std::string>{"first", "second"}));
  // Each pair is full_chain, then top_level. The chain flag sets the first; the second is true for
  // both because neither certificate was reached through the other.
  EXPECT_EQ(fake.print_flags,
            (std::vector<std::pair<bool, bool>>{{true, true}, {true, true}}));
  EXPECT_TRUE(fake.probed.empty());
  // The expected tree is built with the calls the fake printer makes, so the test does not depend
  // on how ReportTree draws its branches.
  report::ReportTree expected;
  for (std::string name : {"first", "second"}) {
    expected.Append(name);
    expected.Indent();
    expected.Append(name + " detail");
    expected.Outdent();
    // Run appends the separator itself, after the printer has stepped back out, so it stands at
    // the top level after each certificate and not just between them.
    expected.Append(kSeparator);
  }
  // Both certificates share one tree, rendered once with one line feed after it. No host lines
  // come first, since the item was satisfied by standard input.
  EXPECT_EQ(fake.out.Text(), expected.Render() + "\n");
}

TEST_F(RunTest, CertificateFromTheHostIsReported) {
  Fake fake;
  fake.host_result = std::optional<x509::Certificate>(Cert("leaf"));
  ASSERT_TRUE(
      driver::Run(cli::FlagSet(), {"example.com"}, fake.Make()).has_value());
  EXPECT_EQ(fake.printed, std::vector<std::string>{"leaf"});
  // With no chain flag set, full_chain is false, while the certificate from the host is still top
  // level.
  EXPECT_EQ(fake.print_flags,
            (std::vector<std::pair<bool, bool>>{{false, true}}));
  report::ReportTree expected;
  expected.Append("leaf");
  expected.Indent();
  expected.Append("leaf detail");
  expected.Outdent();
  expected.Append(kSeparator);
  // The two empty lines are the host and port fields, which a bare name leaves blank. The host
  // lines come before the tree.
  EXPECT_EQ(fake.out.Text(), "\n\nReading from host: example.com 443\n" +
                                 expected.Render() + "\n");
}

// A fatal error of any service ends the run: nothing more of that item is
// written and later items are not looked at.
TEST_F(RunTest, FatalErrorsStopTheRun) {
  struct Case {
    std::string name;
    std::string item;
    // Turns a default Fake into the one that fails. A plain function pointer is enough because the
    // lambdas capture nothing.
    void (*arrange)(Fake&);
    std::string out;
    std::string error;
  };
  const std::vector<Case> kCases = {
      {"ParseFile", "-",
       [](Fake& f) { f.parse_result = MakeError("parse failed"); }, "",
       "parse failed"},
      {"ReadHost", "example.com",
       [](Fake& f) { f.host_result = MakeError("connect failed"); },
       "\n\nReading from host: example.com 443\n", "connect failed"},
      {"PrintCert", "example.com",
       [](Fake& f) {
         // The printer is reached only if there is a certificate to print, so the host has to
         // supply one before print_result can matter.
         f.host_result = std::optional<x509::Certificate>(Cert("leaf"));
         f.print_result = MakeError("walk failed");
       },
       "\n\nReading from host: example.com 443\n", "walk failed"},
      {"not a URL", "127.0.0.1:443", [](Fake&) {}, "", std::string(kNotAUrl)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Fake fake;
    // Only the "-" case reads this input; the other items leave it untouched.
    fake.in = InputFd("x");
    c.arrange(fake);
    auto done =
        driver::Run(cli::FlagSet(), {c.item, "later.example"}, fake.Make());
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message, c.error);
    // Host lines are written before the connection is tried, so they remain after a failure there
    // or in the printer. The unfinished tree must not appear.
    EXPECT_EQ(fake.out.Text(), c.out);
    // Also holds when nothing was probed, as in the cases that fail before the host is contacted.
    for (const auto& [host, port] : fake.probed) {
      EXPECT_NE(host, "later.example");
    }
  }
}

// The chain walk hands its fetcher what is left of the walk's time; below
// the HTTP layer's own 120 s, that bound ends the download. The server is
// a loopback listener that takes the request and never answers.
TEST(SystemRunContextTest, FetcherKeepsToTheTimeItIsGiven) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is still 0 from the zeroed address, which lets the kernel pick a free one.
  // getsockname below writes the chosen port back into the same struct for the URL.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  // The kernel completes connections for the backlog without any accept call, so the client
  // connects, sends its request and then waits for an answer that does not come.
  ASSERT_EQ(listen(listener, 8), 0);
  ASSERT_EQ(
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string url =
      "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/ca.crt";

  report::RunContext context = SystemRunContext();
  const auto start = std::chrono::steady_clock::now();
  Result<report::IssuerResponse> response =
      context.fetch_issuer(url, std::chrono::milliseconds(700));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Closed before the assertions, because a failing ASSERT returns from the test at once.
  close(listener);
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(
      response.error().message,
      "Get \"" + url + "\": timed out: the exchange took longer than 700 ms");
  // Far above the 700 ms given, to allow for a slow machine, yet far below 120 s, so a fetcher
  // that ignored its bound would still be caught.
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

// The system services give every certificate that the user named a chain
// walk of its own: above the second certificate of an item, the walk
// fetches again the URL that the walk above the first one fetched, which
// one walk's record would refuse as a circle.
TEST(SystemServicesTest, EveryCertificateHasAWalkOfItsOwn) {
  using namespace std::chrono_literals;
  // This must equal the issuer URL inside the fixture, which is asserted below. Nothing connects
  // to it, because fetch_issuer is replaced.
  const std::string url = "http://127.0.0.1:9/demo-intermediate.crt";
  std::vector<std::string> requests;
  report::RunContext context;
  // A fixed date and an environment without variables keep the result independent of the machine
  // and of the day the test runs.
  context.env = {.now = [] { return std::chrono::sys_days{2030y / 1 / 1}; },
                 .get = [](std::string_view) -> std::optional<std::string> {
                   return std::nullopt;
                 }};
  // Refusing every certificate keeps the machine's own trusted roots from influencing the walk.
  context.is_trusted = [](const x509::Certificate&,
                          const Environment&) -> Result<void> {
    return MakeError("x509: certificate signed by unknown authority");
  };
  context.fetch_issuer =
      [&requests](std::string_view fetched,
                  std::chrono::milliseconds) -> Result<report::IssuerResponse> {
    // Recorded before the error is returned, so a failed fetch counts as a request. Such a failure
    // is not fatal: Run is expected to succeed below.
    requests.emplace_back(fetched);
    return MakeError("connection refused");
  };
  // A leaf of the report fixtures (tests/report/make_fixtures.sh).
  std::ifstream file(
      std::string(VARQUIL_SOURCE_DIR) + "/tests/report/fixtures/demo_leaf.der",
      std::ios::binary);
  const Bytes der{std::istreambuf_iterator<char>(file),
                  std::istreambuf_iterator<char>()};
  Result<x509::Certificate> leaf = x509::ParseCertificate(der);
  ASSERT_TRUE(leaf.has_value());
  ASSERT_EQ(
      leaf->authority_info_access.value_or_empty().issuing_certificate_urls,
      std::vector<std::string_view>{url});

  Services services = Services::System(context);
  // Only the parser is replaced, and it ignores its input to return the same leaf twice. The
  // system printer stays in place, as its walks are what is tested.
  services.parse_file = [&leaf](ByteView, std::string_view) {
    return Result<x509::CertificateList>(x509::CertificateList{*leaf, *leaf});
  };
  const int in = InputFd("two leaves");
  Capture out;
  Capture err;
  services.stdin_fd = in;
  services.stdout_fd = out.fd();
  services.stderr_fd = err.fd();
  ASSERT_TRUE(driver::Run(cli::FlagSet(), {"-"}, services).has_value());
  close(in);
  // Two copies of the URL, one request for each leaf, although no chain flag was set. With a
  // record shared between the walks, the second request would be missing.
  EXPECT_EQ(requests, std::vector<std::string>(2, url));
}

}  // namespace
}  // namespace varquil::driver
