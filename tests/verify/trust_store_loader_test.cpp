// Loading the trust store: which places are read, what is kept, when it
// fails, and that a run loads it once.

#include "verify/trust_store_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <ostream>

#include "verify/trust_fixtures.h"
#include "verify/trust_store.h"

namespace varquil::verify {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using varquil::testing::Fixture;
using varquil::testing::FixturePem;
using varquil::testing::TempDir;

Environment EnvWith(std::map<std::string, std::string> vars) {
  return Environment{
      .now = [] { return std::chrono::system_clock::time_point{}; },
      .get = [vars](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
      }};
}

std::vector<std::string> Subjects(const TrustStore& store) {
  std::vector<std::string> names;
  for (size_t i = 0; i < store.size(); ++i) {
    names.push_back(
        store.CertificateAt(i)->subject.rdns.back().front().value_text);
  }
  return names;
}

const std::vector<std::string> kDefaultFiles = {
    "/etc/ssl/certs/ca-certificates.crt",
    "/etc/pki/tls/certs/ca-bundle.crt",
    "/etc/ssl/ca-bundle.pem",
    "/etc/pki/tls/cacert.pem",
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
    "/etc/ssl/cert.pem"};
const std::vector<std::string> kDefaultDirs = {"/etc/ssl/certs",
                                               "/etc/pki/tls/certs"};

struct PlacesCase {
  std::map<std::string, std::string> env;
  std::vector<std::string> files;
  std::vector<std::string> directories;
};

// A row is told by its environment.
void PrintTo(const PlacesCase& c, std::ostream* out) {
  if (c.env.empty()) *out << "no variables";
  const char* separator = "";
  for (const auto& [name, value] : c.env) {
    *out << separator << name << "=\"" << value << "\"";
    separator = " ";
  }
}

class PlacesTest : public ::testing::TestWithParam<PlacesCase> {};

TEST_P(PlacesTest, EnvironmentChoosesPlaces) {
  const PlacesCase& c = GetParam();
  const TrustStorePlaces places = SystemTrustStorePlaces(EnvWith(c.env));
  EXPECT_EQ(places.files, c.files);
  EXPECT_EQ(places.directories, c.directories);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlacesTest,
    ::testing::Values(PlacesCase{{}, kDefaultFiles, kDefaultDirs},
                      PlacesCase{{{"SSL_CERT_FILE", ""}, {"SSL_CERT_DIR", ""}},
                                 kDefaultFiles,
                                 kDefaultDirs},
                      // A named file replaces the default files; the default
                      // directories are still read.
                      PlacesCase{{{"SSL_CERT_FILE", "/x/roots.pem"}},
                                 {"/x/roots.pem"},
                                 kDefaultDirs},
                      PlacesCase{{{"SSL_CERT_DIR", "/a:/b::/c"}},
                                 kDefaultFiles,
                                 {"/a", "/b", "", "/c"}}));

TEST(LoadTrustStoreTest, FileAndDirectoryTogetherEachCertificateOnce) {
  TempDir tmp;
  const std::string bundle = tmp.WriteBundle("bundle.pem", {"root", "twin_a"});
  TempDir dir;
  dir.Write("twin_b.pem", FixturePem("twin_b"));
  dir.Write("root-again.pem", FixturePem("root"));  // held once
  // A link to a sibling entry is skipped; a link with a path is read.
  fs::create_symlink("twin_b.pem", dir.path() / "0a1b2c3d.0");
  TempDir elsewhere;
  const std::string outside = elsewhere.Write("ed.pem", FixturePem("ed_root"));
  fs::create_symlink(outside, dir.path() / "ed_root.pem");
  // Entries that cannot be read are passed over.
  fs::create_directory(dir.path() / "subdirectory");
  fs::create_symlink("/nonexistent/file.pem", dir.path() / "dangling.pem");
  dir.Write("notes.txt", "not a certificate\n");

  auto store =
      LoadTrustStore({.files = {bundle}, .directories = {dir.path().string()}});
  ASSERT_TRUE(store) << store.error().message;
  // Bundle first, then the directory in name order.
  EXPECT_THAT(Subjects(*store),
              ElementsAre("Trust Root", "Twin Root", "Ed Root", "Twin Root"));
  EXPECT_TRUE(store->Contains(Fixture("twin_b")));
  EXPECT_FALSE(store->Contains(Fixture("rsa_root")));
}

// Only regular files are read, and only up to the size limit: a FIFO
// would wait for a writer and a link to /dev/zero would never end. Each
// is passed over as unreadable, as the bundle file or as an entry.
TEST(LoadTrustStoreTest, OnlyRegularFilesOfBoundedSizeAreRead) {
  TempDir dir;
  dir.Write("root.pem", FixturePem("root"));
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.pem").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", dir.path() / "zero.pem");
  const std::string big = dir.Write(
      "big.pem", FixturePem("twin_a") + std::string(kMaxStoreFileBytes, '\n'));

  struct Case {
    std::string file;
    std::string error;
  };
  const std::vector<Case> kCases = {
      {(dir.path() / "pipe.pem").string(),
       "open " + (dir.path() / "pipe.pem").string() + ": not a regular file"},
      {"/dev/zero", "open /dev/zero: not a regular file"},
      {(dir.path() / "zero.pem").string(),
       "open " + (dir.path() / "zero.pem").string() + ": not a regular file"},
      {big, "read " + big + ": larger than 16777216 bytes"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    auto alone = LoadTrustStore({.files = {c.file}});
    ASSERT_FALSE(alone);
    EXPECT_EQ(alone.error().message, c.error);

    auto store = LoadTrustStore(
        {.files = {c.file}, .directories = {dir.path().string()}});
    ASSERT_TRUE(store) << store.error().message;
    EXPECT_THAT(Subjects(*store), ElementsAre("Trust Root"));
  }
}

// A directory file that repeats bundle certificates, in the bundle's form
// and with CR LF line ends, around one new certificate.
TEST(LoadTrustStoreTest, RepeatsAroundANewCertificate) {
  TempDir tmp;
  const std::string bundle = tmp.WriteBundle("bundle.pem", {"root"});
  std::string crlf;
  for (char c : FixturePem("root")) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  TempDir dir;
  dir.Write("mixed.pem", FixturePem("root") + FixturePem("rsa_root") + crlf +
                             FixturePem("root"));
  auto store =
      LoadTrustStore({.files = {bundle}, .directories = {dir.path().string()}});
  ASSERT_TRUE(store);
  EXPECT_THAT(Subjects(*store), ElementsAre("Trust Root", "RSA Root"));
}

TEST(LoadTrustStoreTest, ListsDirectoryWithoutSiblingLinks) {
  TempDir dir;
  dir.Write("b.pem", FixturePem("root"));
  fs::create_symlink("b.pem", dir.path() / "hash.0");
  fs::create_symlink("../b.pem", dir.path() / "up.pem");
  fs::create_directory(dir.path() / "a");
  auto entries = ListStoreDirectory(dir.path().string());
  ASSERT_TRUE(entries);
  EXPECT_THAT(*entries, ElementsAre("a", "b.pem", "up.pem"));
}

TEST(LoadTrustStoreTest, FirstReadableFileTakenWholeOthersNotRead) {
  TempDir tmp;
  const std::string first = tmp.WriteBundle("first.pem", {"root", "rsa_root"});
  const std::string second = tmp.WriteBundle("second.pem", {"ed_root"});
  auto store = LoadTrustStore(
      {.files = {(tmp.path() / "missing.pem").string(), first, second}});
  ASSERT_TRUE(store);
  EXPECT_THAT(Subjects(*store), ElementsAre("Trust Root", "RSA Root"));
}

TEST(LoadTrustStoreTest, SkipsBlocksThatAreNoCertificates) {
  TempDir tmp;
  std::string text =
      "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE "
      "KEY-----\n";
  std::string with_header = FixturePem("rsa_root");
  with_header.insert(with_header.find('\n') + 1, "Proc-Type: 4,ENCRYPTED\n\n");
  text += with_header;
  text += "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
  text += FixturePem("root");
  auto store = LoadTrustStore({.files = {tmp.Write("mixed.pem", text)}});
  ASSERT_TRUE(store);
  EXPECT_THAT(Subjects(*store), ElementsAre("Trust Root"));
}

// Only certificates are kept of what a file holds: a block that decodes
// to something else is remembered by its identity alone.
TEST(LoadTrustStoreTest, KeepsNothingOfBlocksThatAreNoCertificates) {
  SeenCertificates seen;
  std::vector<Bytes> out;
  const std::string junk =
      "-----BEGIN CERTIFICATE-----\nSnVuayB0aGF0IGRlY29kZXMgYXMgYmFzZTY0\n"
      "-----END CERTIFICATE-----\n";
  AppendCertificatesFromPem(AsBytes(junk + FixturePem("root")), seen, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(seen.bodies.size(), 2u);
  EXPECT_EQ(seen.ders.size(), 1u);
  // The text may go: what is seen no longer points into it.
  std::string again = junk + FixturePem("root");
  AppendCertificatesFromPem(AsBytes(again), seen, out);
  EXPECT_EQ(out.size(), 1u);
}

// A directory that may be listed but not searched: its entries cannot be
// opened, nor can its links be read. That passes each entry over; it
// does not make the listing fail (an error a call for one entry left
// behind once did), so the other places still count and an empty store is
// no failure. Runs as an unprivileged user, for whom permissions hold.
TEST(LoadTrustStoreTest, DirectoryWhoseEntriesCannotBeReached) {
  TempDir locked;
  locked.Write("root.pem", FixturePem("root"));
  fs::create_symlink("root.pem", locked.path() / "hash.0");
  fs::create_symlink("/nonexistent/x.pem", locked.path() / "away.pem");
  TempDir open;
  open.Write("rsa.pem", FixturePem("rsa_root"));
  for (const TempDir* dir : {&locked, &open}) {
    fs::permissions(dir->path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec |
                                     fs::perms::others_read |
                                     fs::perms::others_exec);
  }
  fs::permissions(locked.path(), fs::perms::owner_read | fs::perms::group_read |
                                     fs::perms::others_read);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit codes say which check failed.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(10);
    }
    auto entries = ListStoreDirectory(locked.path().string());
    if (!entries || entries->size() != 3) ::_exit(11);
    auto alone = LoadTrustStore({.directories = {locked.path().string()}});
    if (!alone || alone->size() != 0) ::_exit(12);
    auto both = LoadTrustStore(
        {.directories = {locked.path().string(), open.path().string()}});
    if (!both || both->size() != 1) ::_exit(13);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  fs::permissions(locked.path(), fs::perms::owner_all);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

struct FailureCase {
  std::string name;
  bool file_is_directory;   // the listed file is a directory: unreadable
  bool directory_has_cert;  // a listed directory adds a certificate
  bool want_error;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class LoadFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LoadFailureTest, FailsOnlyWhenNothingAddedAndAPlaceBroke) {
  const FailureCase& c = GetParam();
  TempDir tmp;
  TempDir dir;
  if (c.directory_has_cert) dir.Write("root.pem", FixturePem("root"));
  const std::string file = c.file_is_directory
                               ? tmp.path().string()
                               : (tmp.path() / "missing.pem").string();
  auto store =
      LoadTrustStore({.files = {file},
                      .directories = {(tmp.path() / "no-such-dir").string(),
                                      dir.path().string()}});
  if (c.want_error) {
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().message,
              "read " + tmp.path().string() + ": Is a directory");
  } else {
    ASSERT_TRUE(store) << store.error().message;
    EXPECT_EQ(store->size(), c.directory_has_cert ? 1u : 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoadFailureTest,
    ::testing::Values(FailureCase{"Unreadable", true, false, true},
                      FailureCase{"UnreadableButAdded", true, true, false},
                      FailureCase{"AllMissingEmptyStore", false, false, false},
                      FailureCase{"MissingFileDirAdds", false, true, false}),
    [](const auto& row) { return row.param.name; });

TEST(SystemTrustStoreTest, LoadsOncePerRunWhenLoadingSucceeds) {
  TempDir tmp;
  const Environment env =
      EnvWith({{"SSL_CERT_FILE", tmp.WriteBundle("roots.pem", {"root"})},
               {"SSL_CERT_DIR", (tmp.path() / "none").string()}});
  SystemTrustStore system;
  const TrustStore* first = nullptr;
  for (int i = 0; i < 1000; ++i) {
    auto store = system.Get(env);
    ASSERT_TRUE(store);
    if (i == 0) first = store->get();
    EXPECT_EQ(store->get(), first);
  }
  EXPECT_EQ(system.load_count(), 1);
  EXPECT_EQ(first->size(), 1u);
}

TEST(SystemTrustStoreTest, LoadsAgainAfterEveryFailure) {
  bool broken = true;
  SystemTrustStore system([&](const Environment&) -> Result<TrustStore> {
    if (broken) return MakeError("open /roots.pem: Permission denied");
    return TrustStore();
  });
  const Environment env = EnvWith({});
  for (int i = 0; i < 3; ++i) {
    auto store = system.Get(env);
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().message,
              "failed to load system root CAs: open /roots.pem: Permission "
              "denied");
  }
  EXPECT_EQ(system.load_count(), 3);
  broken = false;
  ASSERT_TRUE(system.Get(env));
  ASSERT_TRUE(system.Get(env));
  EXPECT_EQ(system.load_count(), 4);
}

TEST(SystemTrustStoreTest, UnreadableStoreThroughTheEnvironment) {
  TempDir tmp;
  SystemTrustStore system;
  auto store =
      system.Get(EnvWith({{"SSL_CERT_FILE", tmp.path().string()},
                          {"SSL_CERT_DIR", (tmp.path() / "none").string()}}));
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().message, "failed to load system root CAs: read " +
                                       tmp.path().string() +
                                       ": Is a directory");
}

}  // namespace
}  // namespace varquil::verify
