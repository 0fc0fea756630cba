// Runs the built binary on items that exercise the item loop. Host items
// only ever reach this machine: loopback names and addresses, closed ports,
// a listener of the test's own, and names that cannot resolve inside the
// private network namespace the suite runs in.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.h"

namespace varquil {
namespace {

namespace fs = std::filesystem;
using testing::RunBinary;
using testing::RunOptions;
using testing::RunOutcome;

constexpr std::string_view kNotAUrl =
    "Could not determine if input is a path or URwriter. Please specify "
    "--path or --urwriter.";

// The two log lines every item begins with.
std::string Header(std::string_view item) {
  return "-------------------------------------------------\n"
         "Processing item: " +
         std::string(item) + "\n";
}

std::string ExampleCertificate() {
  return std::string(VARQUIL_SOURCE_DIR) + "/examples/example.pem";
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int Count(std::string_view text, std::string_view part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++n;
  }
  return n;
}

// Standard error must be `before`, then one fatal line beginning with
// `fatal_prefix`, and nothing after it.
void ExpectFatalAfter(const RunOutcome& run, const std::string& before,
                      std::string_view fatal_prefix) {
  EXPECT_EQ(run.status, 1);
  ASSERT_TRUE(run.err.starts_with(before)) << run.err;
  std::string_view fatal = std::string_view(run.err).substr(before.size());
  EXPECT_TRUE(fatal.starts_with(fatal_prefix)) << run.err;
  EXPECT_EQ(Count(fatal, "\n"), 1) << run.err;
  EXPECT_TRUE(fatal.ends_with("\n")) << run.err;
}

class RunE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("run_e2e_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  RunOutcome Run(const std::vector<std::string>& args,
                 std::string stdin_data = "") {
    RunOptions options;
    options.working_dir = dir_.string();
    options.stdin_data = std::move(stdin_data);
    options.timeout_seconds = 30;
    return RunBinary(args, options);
  }

  fs::path dir_;
};

TEST_F(RunE2eTest, ItemsProbedAsHostsOrRejected) {
  struct Case {
    std::string item;
    std::string out;    // standard output, all of it
    std::string fatal;  // the start of the last line on standard error
  };
  const std::vector<Case> kCases = {
      // Name, address: port 443 added.
      {"localhost", "\n\nReading from host: localhost 443\n",
       "Error connecting to localhost:443 - "},
      {"127.0.0.1", "\n\nReading from host: 127.0.0.1 443\n",
       "Error connecting to 127.0.0.1:443 - connect to 127.0.0.1:443: "
       "Connection refused"},
      // Name and port: the item itself is split.
      {"localhost:1", "\n\nReading from host: localhost:1\n",
       "Error connecting to localhost:1 - "},
      // Address and port, a bracketed address, a name with "_", a leading
      // ":": not URLs.
      {"127.0.0.1:1", "", std::string(kNotAUrl)},
      {"[::1]:1", "", std::string(kNotAUrl)},
      {"local_host:1", "", std::string(kNotAUrl)},
      {":x", "", std::string(kNotAUrl)},
      // URLs: port 443 whatever the scheme, or the URL's own.
      {"https://localhost", "localhost\n\nReading from host: localhost 443\n",
       "Error connecting to localhost:443 - "},
      {"ftp://127.0.0.1", "127.0.0.1\n\nReading from host: 127.0.0.1 443\n",
       "Error connecting to 127.0.0.1:443 - "},
      {"http://localhost:1/some/path",
       "localhost\n1\nReading from host: localhost 1\n",
       "Error connecting to localhost:1 - "},
      {"https://[::1]:1", "::1\n1\nReading from host: ::1 1\n",
       "Error connecting to ::1:1 - "},
      // Query and fragment play no part.
      {"https://localhost:1/p?q=a:b#frag",
       "localhost\n1\nReading from host: localhost 1\n",
       "Error connecting to localhost:1 - "},
      // A relative path naming nothing, the empty item, left-over words.
      {"no/such/file", "\n\nReading from host: no/such/file 443\n",
       "Error connecting to no/such/file:443 - "},
      {"", "\n\nReading from host: \n", "Error connecting to :443 - "},
      {"help", "\n\nReading from host: help 443\n",
       "Error connecting to help:443 - "},
      {"false", "\n\nReading from host: false 443\n",
       "Error connecting to false:443 - "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.item);
    RunOutcome run = Run({c.item});
    EXPECT_EQ(run.out, c.out);
    ExpectFatalAfter(run, Header(c.item), c.fatal);
  }
}

TEST_F(RunE2eTest, DirectoryIsProbedAsAHost) {
  // Symbolic links are followed: a link to a directory is no file either.
  fs::create_directory(dir_ / "certs");
  fs::create_directory_symlink(dir_ / "certs", dir_ / "certs-link");
  for (std::string item : {"certs", "certs-link"}) {
    SCOPED_TRACE(item);
    RunOutcome run = Run({item});
    EXPECT_EQ(run.out, "\n\nReading from host: " + item + " 443\n");
    ExpectFatalAfter(run, Header(item),
                     "Error connecting to " + item + ":443 - ");
  }
}

TEST_F(RunE2eTest, FileWithoutCertificatesGoesOnToTheHostProbe) {
  std::ofstream(dir_ / "empty.pem").flush();
  RunOutcome run = Run({"empty.pem"});
  EXPECT_EQ(run.out, "\n\nReading from host: empty.pem 443\n");
  ExpectFatalAfter(run, Header("empty.pem") + "Reading from path: empty.pem\n",
                   "Error connecting to empty.pem:443 - ");
}

TEST_F(RunE2eTest, NoItemsReadsStandardInput) {
  RunOutcome run = Run({});
  EXPECT_EQ(run.out, "\n\nReading from host: - 443\n");
  ExpectFatalAfter(run, Header("-") + "Waiting to read from stdin...\n",
                   "Error connecting to -:443 - ");
  // The prompt has no log prefix.
  EXPECT_NE(run.raw_err.find("\nWaiting to read from stdin...\n"),
            std::string::npos);
}

TEST_F(RunE2eTest, UnreadableStandardInputIsFatal) {
  // Standard input is a directory: reading it fails.
  int out = memfd_create("out", 0);
  int err = memfd_create("err", 0);
  pid_t pid = fork();
  if (pid == 0) {
    int dir = open("/", O_RDONLY | O_DIRECTORY);
    dup2(dir, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::string path = testing::BinaryPath();
    execl(path.c_str(), path.c_str(), "-", "later", nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  auto text = [](int fd) {
    std::string all;
    char buffer[4096];
    ssize_t n;
    for (off_t at = 0; (n = pread(fd, buffer, sizeof buffer, at)) > 0;
         at += n) {
      all.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return all;
  };
  EXPECT_EQ(text(out), "");
  EXPECT_EQ(testing::StripLogPrefixes(text(err)),
            Header("-") +
                "Waiting to read from stdin...\n"
                "Error reading from stdin: Is a directory\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(RunE2eTest, FatalLineEndsTheRun) {
  struct Case {
    std::vector<std::string> items;
    std::string out;
    std::string fatal;
  };
  const std::vector<Case> kCases = {
      {{"127.0.0.1:1", "localhost"}, "", std::string(kNotAUrl)},
      {{"127.0.0.1", "localhost"},
       "\n\nReading from host: 127.0.0.1 443\n",
       "Error connecting to 127.0.0.1:443 - "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.items[0]);
    RunOutcome run = Run(c.items);
    EXPECT_EQ(run.out, c.out);
    ExpectFatalAfter(run, Header(c.items[0]), c.fatal);
  }
}

// Runs the binary in `dir` with standard output and standard error on one
// stream, as "2>&1" does, and standard input empty. Returns what the stream
// received; `status` gets the exit status, or -1.
std::string RunOnOneStream(const std::vector<std::string>& args,
                           const fs::path& dir, int* status) {
  *status = -1;
  int stream = memfd_create("stream", 0);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(stream, 1);
    dup2(stream, 2);
    unsetenv("NO_COLOR");
    unsetenv("FORCE_COLOR");
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::string path = testing::BinaryPath();
    std::vector<std::string> copies = args;
    std::vector<char*> argv = {path.data()};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) *status = WEXITSTATUS(wstatus);
  std::string all;
  char buffer[4096];
  ssize_t n;
  for (off_t at = 0; (n = pread(stream, buffer, sizeof buffer, at)) > 0;
       at += n) {
    all.append(buffer, static_cast<size_t>(n));
  }
  close(stream);
  return all;
}

// On a shared stream every line shows up where the program wrote it: an
// item's log lines before its tree, the host lines before the fatal line,
// and nothing after the fatal line.
TEST_F(RunE2eTest, LinesKeepProgramOrderOnOneStream) {
  std::string cert = ExampleCertificate();
  std::string tree = Run({cert}).out;
  ASSERT_TRUE(
      tree.ends_with("-------------------------------------------------\n"))
      << tree;
  std::string url = "https://127.0.0.1:1/";
  RunOutcome run;
  std::string all = RunOnOneStream({cert, url, "later"}, dir_, &run.status);
  run.err = testing::StripLogPrefixes(all);
  ExpectFatalAfter(run,
                   Header(cert) + "Reading from path: " + cert + "\n" + tree +
                       Header(url) +
                       "127.0.0.1\n1\nReading from host: 127.0.0.1 1\n",
                   "Error connecting to 127.0.0.1:1 - ");
}

// Accepts connections on a loopback port and closes them at once, until
// stopped.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), length) != 0 ||
        listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, 100) == 1) {
          int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
          if (client >= 0) close(client);
        }
      }
    });
  }
  ~Listener() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

TEST_F(RunE2eTest, ReachableServerIsProbed) {
  Listener listener;
  std::string port = std::to_string(listener.port());
  std::string item = "https://127.0.0.1:" + port + "/";
  RunOutcome run = Run({item});
  EXPECT_EQ(run.out, "127.0.0.1\n" + port + "\nReading from host: 127.0.0.1 " +
                         port + "\n");
  ExpectFatalAfter(run, Header(item),
                   "Error connecting to 127.0.0.1:" + port + " - ");
}

// Entries that are found but cannot be opened, and paths that run into a
// file, are probed as hosts; "Reading from path:" is logged whenever the
// entry was found or --path asked for it.
TEST_F(RunE2eTest, UnreadableEntriesAreProbedAsHosts) {
  std::ofstream(dir_ / "file.pem") << "x";
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socket_path = (dir_ / "sock").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  struct Case {
    std::vector<std::string> args;
    std::string item;
    bool reading_logged;
  };
  const std::vector<Case> kCases = {
      {{"sock"}, "sock", true},
      {{"file.pem/x"}, "file.pem/x", false},
      {{"-p", "file.pem/x"}, "file.pem/x", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunOutcome run = Run(c.args);
    EXPECT_EQ(run.out, "\n\nReading from host: " + c.item + " 443\n");
    ExpectFatalAfter(
        run,
        Header(c.item) +
            (c.reading_logged ? "Reading from path: " + c.item + "\n" : ""),
        "Error connecting to " + c.item + ":443 - ");
  }
  close(listener);
}

// A log message that already ends with a line feed gets no second one.
TEST_F(RunE2eTest, LogLinesGetALineFeedOnlyWhenTheyLackOne) {
  const std::string separator =
      "-------------------------------------------------\n";
  const std::pair<std::string, std::string> kCases[] = {
      {"bad\n", "Processing item: bad\n"},
      {"bad\n\n", "Processing item: bad\n\n"},
      {"bad\nx", "Processing item: bad\nx\n"},
  };
  for (const auto& [item, logged] : kCases) {
    SCOPED_TRACE(::testing::PrintToString(item));
    RunOutcome run = Run({item});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // A control byte keeps the item from reading as a URL.
    EXPECT_EQ(run.err, separator + logged + std::string(kNotAUrl) + "\n");
  }
}

// The flags below come through the command line parser.

TEST_F(RunE2eTest, PathFlagReadsTheItemFirst) {
  fs::create_directory(dir_ / "certs");
  for (std::string flag : {"--path", "-p"}) {
    for (std::string item : {"missing.pem", "certs"}) {
      SCOPED_TRACE(flag + " " + item);
      RunOutcome run = Run({flag, item});
      EXPECT_EQ(run.out, "\n\nReading from host: " + item + " 443\n");
      ExpectFatalAfter(run, Header(item) + "Reading from path: " + item + "\n",
                       "Error connecting to " + item + ":443 - ");
    }
  }
}

TEST_F(RunE2eTest, PathFlagLeavesStandardInputAlone) {
  RunOutcome run = Run({"-p", "-"});
  EXPECT_EQ(run.out, "\n\nReading from host: - 443\n");
  ExpectFatalAfter(run, Header("-") + "Waiting to read from stdin...\n",
                   "Error connecting to -:443 - ");
}

// The cases below need certificate decoding and the report.

TEST_F(RunE2eTest, FileItemIsReported) {
  std::string pem = ReadText(ExampleCertificate());
  ASSERT_FALSE(pem.empty());
  std::ofstream(dir_ / "two.pem") << pem << pem;
  struct Case {
    std::string item;
    int reports;
  };
  for (const Case& c : {Case{ExampleCertificate(), 1}, Case{"two.pem", 2}}) {
    SCOPED_TRACE(c.item);
    RunOutcome run = Run({c.item});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, Header(c.item) + "Reading from path: " + c.item + "\n");
    EXPECT_EQ(Count(run.out, "Certificate Information"), c.reports);
    EXPECT_EQ(
        Count(run.out, "-------------------------------------------------"),
        c.reports);
    EXPECT_TRUE(run.out.ends_with("\n"));
    EXPECT_FALSE(run.out.ends_with("\n\n"));
  }
}

TEST_F(RunE2eTest, StandardInputIsReadOnce) {
  RunOutcome run = Run({"-", "-"}, ReadText(ExampleCertificate()));
  // The first "-" gets the certificate; the second reads nothing and is
  // probed as a host.
  size_t tree_end = run.out.find("\n\n\nReading from host: - 443\n");
  ASSERT_NE(tree_end, std::string::npos) << run.out;
  EXPECT_EQ(Count(run.out.substr(0, tree_end), "Certificate Information"), 1);
  EXPECT_TRUE(run.out.ends_with("\n\n\nReading from host: - 443\n"));
  std::string prompt = "Waiting to read from stdin...\n";
  ExpectFatalAfter(run, Header("-") + prompt + Header("-") + prompt,
                   "Error connecting to -:443 - ");
}

}  // namespace
}  // namespace varquil
