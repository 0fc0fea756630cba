// Hostile input through the built binary: huge files, deep nesting, many
// blocks, PKCS#12 stores that lie, and TLS servers that misbehave. Every
// run must end with its usual line or a clear error: RunBinary kills a run
// at its time limit, and the child's peak resident memory is held to three
// times the input plus 64 MiB. Each case prints its wall time and peak
// memory. The big inputs are made in a temporary folder as each test
// starts and removed when it ends.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "e2e/hostile_certs.h"
#include "pkcs/pkcs12_builder.h"
#include "sources/tls_test_server.h"
#include "support/run_binary.h"
#include "support/script_fixtures.h"

namespace varquil::testing {
namespace {

namespace fs = std::filesystem;

const std::string kSourceDir = VARQUIL_SOURCE_DIR;
constexpr size_t kMiB = size_t{1} << 20;

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's shadow memory and quarantine make the figures
// meaningless; the time limits still hold.
constexpr bool kMeasureMemory = false;
#else
constexpr bool kMeasureMemory = true;
#endif

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in),
               std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, ByteView data) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()),
             static_cast<std::streamsize>(data.size()));
}

std::string Pem(std::string_view label, ByteView der) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string body;
  for (size_t i = 0; i < der.size(); i += 3) {
    uint32_t group = uint32_t{der[i]} << 16;
    if (i + 1 < der.size()) group |= uint32_t{der[i + 1]} << 8;
    if (i + 2 < der.size()) group |= der[i + 2];
    body += kAlphabet[(group >> 18) & 63];
    body += kAlphabet[(group >> 12) & 63];
    body += i + 1 < der.size() ? kAlphabet[(group >> 6) & 63] : '=';
    body += i + 2 < der.size() ? kAlphabet[group & 63] : '=';
    if (body.size() % 65 == 64) body += '\n';
  }
  if (!body.empty() && body.back() != '\n') body += '\n';
  return "-----BEGIN " + std::string(label) + "-----\n" + body + "-----END " +
         std::string(label) + "-----\n";
}

Bytes FromText(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// The lines of `text` that start with `prefix`.
size_t CountLines(const std::string& text, std::string_view prefix) {
  size_t count = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (std::string_view(text).substr(at, end - at).starts_with(prefix)) {
      ++count;
    }
    at = end + 1;
  }
  return count;
}

std::string LastLine(const std::string& text) {
  std::string_view rest = text;
  if (rest.ends_with('\n')) rest.remove_suffix(1);
  return std::string(rest.substr(rest.rfind('\n') + 1));
}

class HostileE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (fs::temp_directory_path() / "varquil-hostile-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Runs the binary with colours off, an empty trust store and no proxy, for at
  // most `timeout_seconds`; checks that it ended in time and within the memory
  // bound for `input_bytes`, and prints both figures.
  RunOutcome Run(const std::vector<std::string>& args, size_t input_bytes,
                 int timeout_seconds = 60) {
    RunOptions options;
    options.working_dir = dir_.string();
    options.timeout_seconds = timeout_seconds;
    options.env = {{"NO_COLOR", "1"},
                   {"SSL_CERT_FILE", (dir_ / "no-trust.pem").string()},
                   {"SSL_CERT_DIR", dir_.string()}};
    for (const char* name :
         {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY", "http_proxy",
          "https_proxy", "all_proxy", "no_proxy", "REQUEST_METHOD"}) {
      options.env[name] = std::nullopt;
    }
    RunOutcome run = RunBinary(args, options);
    const std::string name =
        ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::printf("[ figures  ] %s: %lld ms, peak RSS %.1f MiB, input %.1f MiB\n",
                name.c_str(), static_cast<long long>(run.wall.count()),
                static_cast<double>(run.peak_rss_bytes) / kMiB,
                static_cast<double>(input_bytes) / kMiB);
    EXPECT_FALSE(run.timed_out) << "killed after " << timeout_seconds << " s";
    if (kMeasureMemory) {
      EXPECT_LE(run.peak_rss_bytes, 3 * input_bytes + 64 * kMiB);
    }
    return run;
  }

  // A file of `size` bytes under the test's folder, made by `fill`, which
  // is called with successive pieces of at most 1 MiB and their offsets.
  template <typename Fill>
  fs::path MakeFile(std::string_view name, size_t size, Fill fill) {
    const fs::path path = dir_ / name;
    std::ofstream out(path, std::ios::binary);
    std::string piece;
    for (size_t at = 0; at < size; at += piece.size()) {
      piece.assign(std::min(kMiB, size - at), '\0');
      fill(piece, at);
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
    return path;
  }

  fs::path dir_;
};

// A fast generator with a fixed seed: the same bytes on every run.
class SplitMix {
 public:
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }

 private:
  uint64_t state_ = 42;
};

constexpr size_t k200MB = 200'000'000;

// Whether `line` is the decoder's fatal line for some offset.
bool IsBase64Fatal(std::string_view line) {
  constexpr std::string_view kPrefix =
      "Failed to parse certificate: illegal base64 data at input byte ";
  if (!line.starts_with(kPrefix) || line.size() == kPrefix.size()) {
    return false;
  }
  line.remove_prefix(kPrefix.size());
  return line.find_first_not_of("0123456789") == std::string_view::npos;
}

TEST_F(HostileE2eTest, TwoHundredMegabytesOfRandomBytes) {
  SplitMix random;
  fs::path file =
      MakeFile("random.bin", k200MB, [&](std::string& piece, size_t) {
        for (char& c : piece) c = static_cast<char>(random.Next());
      });
  RunOutcome run = Run({file.string()}, k200MB);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(IsBase64Fatal(LastLine(run.err))) << run.err;
}

// Base64 text of 150 MB of random bytes, in lines of 76 characters: the
// decoder unwraps it and then finds nothing in the bytes.
TEST_F(HostileE2eTest, TwoHundredMegabytesOfBase64Text) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  SplitMix random;
  constexpr size_t kLine = 77;  // 76 characters and a line feed
  constexpr size_t kSize = k200MB / kLine * kLine;
  fs::path file =
      MakeFile("base64.txt", kSize, [&](std::string& piece, size_t offset) {
        for (size_t i = 0; i < piece.size(); ++i) {
          piece[i] = (offset + i) % kLine == kLine - 1
                         ? '\n'
                         : kAlphabet[random.Next() & 63];
        }
      });
  RunOutcome run = Run({file.string()}, kSize);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(IsBase64Fatal(LastLine(run.err))) << run.err;
}

// 100,000 nested constructed values, bare, as the content of a PKCS#7
// signedData and in a PEM block, with indefinite and with definite
// lengths. None is a certificate; the decoders refuse the depth instead of
// following it.
TEST_F(HostileE2eTest, BerNestedAHundredThousandLevels) {
  constexpr int kDepth = 100'000;
  Bytes indefinite;
  for (int i = 0; i < kDepth; ++i)
    indefinite.insert(indefinite.end(), {0x30, 0x80});
  indefinite.insert(indefinite.end(), 2 * kDepth, 0x00);
  // Definite lengths, each in four bytes, from the inside out.
  Bytes definite;
  {
    std::vector<uint32_t> lengths(kDepth);
    uint32_t inner = 0;
    for (int i = kDepth - 1; i >= 0; --i) {
      lengths[i] = inner;
      inner += 6;
    }
    for (uint32_t length : lengths) {
      definite.insert(
          definite.end(),
          {0x30, 0x84, static_cast<uint8_t>(length >> 24),
           static_cast<uint8_t>(length >> 16),
           static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    }
  }
  // ContentInfo { signedData, [0] { the nesting } }, in BER.
  const Bytes kSignedDataOid = {0x06, 0x09, 0x2a, 0x86, 0x48, 0x86,
                                0xf7, 0x0d, 0x01, 0x07, 0x02};
  Bytes signed_data = {0x30, 0x80};
  signed_data.insert(signed_data.end(), kSignedDataOid.begin(),
                     kSignedDataOid.end());
  signed_data.insert(signed_data.end(), {0xa0, 0x80});
  signed_data.insert(signed_data.end(), indefinite.begin(), indefinite.end());
  signed_data.insert(signed_data.end(), 4, 0x00);

  struct Case {
    std::string name;
    Bytes data;
    std::string fatal;
    size_t err_lines;  // "Err: Failed to parse certificate" lines
  };
  const std::string kAtByte =
      "Failed to parse certificate: illegal base64 "
      "data at input byte ";
  const std::vector<Case> kCases = {
      {"indefinite.ber", indefinite, kAtByte + "1", 0},
      {"definite.ber", definite, kAtByte + "1", 0},
      {"signed-data.ber", signed_data, kAtByte + "1", 0},
      {"nested.pem", FromText(Pem("CERTIFICATE", indefinite)), kAtByte + "0",
       1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir_ / c.name, c.data);
    RunOutcome run = Run({c.name}, c.data.size());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(LastLine(run.err), c.fatal);
    EXPECT_EQ(CountLines(run.err, "Err: Failed to parse certificate: ["),
              c.err_lines)
        << run.err;
  }
}

// 100,000 PEM blocks without a body: each one is logged and skipped, and
// the file then ends the run with the decoder's fatal line.
TEST_F(HostileE2eTest, AHundredThousandTinyPemBlocks) {
  struct Case {
    std::string label;
    std::string log_prefix;
  };
  const std::vector<Case> kCases = {
      {"X", "Err: Unsupported PEM block type: X"},
      {"CERTIFICATE", "Err: Failed to parse certificate: ["},
  };
  constexpr size_t kBlocks = 100'000;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    const std::string block =
        "-----BEGIN " + c.label + "-----\n-----END " + c.label + "-----\n";
    fs::path file = MakeFile("blocks.pem", block.size() * kBlocks,
                             [&](std::string& piece, size_t offset) {
                               for (size_t i = 0; i < piece.size(); ++i) {
                                 piece[i] = block[(offset + i) % block.size()];
                               }
                             });
    RunOutcome run = Run({file.string()}, block.size() * kBlocks);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(CountLines(run.err, c.log_prefix), kBlocks);
    EXPECT_EQ(LastLine(run.err),
              "Failed to parse certificate: illegal base64 data at input "
              "byte 0");
  }
}

// The DER values of `der` and where each one's length octets are.
struct LengthField {
  size_t offset;
  size_t size;
};

void FindLengths(ByteView der, size_t base, int depth,
                 std::vector<LengthField>& out) {
  size_t at = 0;
  while (at + 2 <= der.size() && depth < 32) {
    const uint8_t tag = der[at];
    size_t length_at = at + 1;
    size_t count = der[length_at] < 0x80 ? 1 : 1 + (der[length_at] & 0x7f);
    if (length_at + count > der.size()) return;
    size_t length = 0;
    if (count == 1) {
      length = der[length_at];
    } else {
      for (size_t i = 1; i < count; ++i) {
        length = length << 8 | der[length_at + i];
      }
    }
    const size_t content = length_at + count;
    if (content + length > der.size()) return;
    out.push_back({base + length_at, count});
    // Constructed values, and OCTET STRINGs that wrap DER in PKCS#12.
    if ((tag & 0x20) != 0 || tag == 0x04) {
      FindLengths(der.subspan(content, length), base + content, depth + 1, out);
    }
    at = content + length;
  }
}

// A store that decodes, then one variant per length field of it that
// claims more than there is: 0x7f for a short length, all ones for a long
// one. Every variant is one PEM block of a single file; none may decode,
// crash, or allocate what it claims.
TEST_F(HostileE2eTest, Pkcs12WhoseLengthsLie) {
  const Bytes key = ReadBytes(HostileCerts() / "small.p8");
  const Bytes cert = ReadBytes(HostileCerts() / "small.der");
  ASSERT_FALSE(key.empty());
  ASSERT_FALSE(cert.empty());
  const Bytes store = p12::Store(key, {cert}, {"secret"});

  WriteBytes(dir_ / "store.p12", store);
  RunOutcome good = Run({"--pass", "secret", "store.p12"}, store.size());
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_NE(good.out.find("Subject: CN=Small"), std::string::npos);

  std::vector<LengthField> fields;
  FindLengths(store, 0, 0, fields);
  ASSERT_GT(fields.size(), 20u);
  std::string pem;
  size_t lies = 0;
  for (const LengthField& field : fields) {
    Bytes variant = store;
    if (field.size == 1) {
      variant[field.offset] = 0x7f;
    } else {
      for (size_t i = 1; i < field.size; ++i) variant[field.offset + i] = 0xff;
    }
    if (variant == store) continue;  // that length was the largest already
    pem += Pem("CERTIFICATE", variant);
    ++lies;
  }
  WriteBytes(dir_ / "lies.pem", AsBytes(pem));
  RunOutcome run = Run({"--pass", "secret", "lies.pem"}, pem.size());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(CountLines(run.err, "Err: Failed to parse certificate: ["), lies)
      << run.err;
  EXPECT_EQ(LastLine(run.err),
            "Failed to parse certificate: illegal base64 data at input byte 0");
}

// Iteration counts of 2^31 for the MAC, the certificates' encryption and
// the key's: each store is refused at once, with the count in its message.
TEST_F(HostileE2eTest, Pkcs12WithTwoToTheThirtyFirstIterations) {
  const Bytes key = ReadBytes(HostileCerts() / "small.p8");
  const Bytes cert = ReadBytes(HostileCerts() / "small.der");
  constexpr int64_t kHuge = int64_t{1} << 31;
  p12::PbeParams huge_pbe;
  huge_pbe.iterations = kHuge;
  p12::MacParams huge_mac;
  huge_mac.iterations = kHuge;
  const std::vector<Bytes> stores = {
      p12::Store(key, {cert}, {"secret"}, {}, {}, huge_mac),
      p12::Store(key, {cert}, {"secret"}, huge_pbe, {}),
      p12::Store(key, {cert}, {"secret"}, {}, huge_pbe),
  };
  std::string pem;
  for (const Bytes& store : stores) pem += Pem("CERTIFICATE", store);
  WriteBytes(dir_ / "iterations.pem", AsBytes(pem));
  RunOutcome run = Run({"--pass", "secret", "iterations.pem"}, pem.size());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(CountLines(run.err, "Err: Failed to parse certificate: ["),
            stores.size());
  size_t refused = 0;
  for (size_t at = 0; (at = run.err.find("pkcs12: iteration count 2147483648 "
                                         "exceeds the limit of 10000000",
                                         at)) != std::string::npos;
       ++at) {
    ++refused;
  }
  EXPECT_EQ(refused, stores.size()) << run.err;
  EXPECT_LT(run.wall, std::chrono::seconds(10));
}

// 100 certificates of 16 KB in one Certificate message, 1.6 MB in all: the
// leaf is still taken.
TEST_F(HostileE2eTest, TlsServerSendingAHundredBigCertificates) {
  std::unique_ptr<TestServer> server = TestServer::Start(
      {"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert",
       (HostileCerts() / "big-leaf.pem").string(), "-key",
       (HostileCerts() / "big-leaf.key").string(), "-cert_chain",
       (HostileCerts() / "big-chain.pem").string()});
  ASSERT_TRUE(server);
  const std::string item = "https://127.0.0.1:" + server->port();
  RunOutcome run = Run({item}, 1'700'000);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Subject: CN=Big Leaf\n"), std::string::npos)
      << run.out;
}

// Servers that accept the connection and then fail the handshake: one
// closes in the middle of its first message, one never answers (the
// handshake's 30 s limit ends that run).
TEST_F(HostileE2eTest, TlsServerThatBreaksOffOrNeverAnswers) {
  struct Case {
    std::string mode;
    std::string cause;
    int timeout_seconds;
  };
  const std::vector<Case> kCases = {
      {"close-after-hello",
       "TLS handshake: the server closed the connection during the handshake "
       "(unexpected eof while reading)",
       30},
      {"silent", "TLS handshake: timed out after 30 s", 60},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mode);
    std::unique_ptr<TestServer> server = TestServer::Start(
        {Python(), kSourceDir + "/tests/sources/stalling_server.py", c.mode});
    ASSERT_TRUE(server);
    const std::string item = "https://127.0.0.1:" + server->port();
    RunOutcome run = Run({item}, 0, c.timeout_seconds);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(LastLine(run.err), "Error connecting to 127.0.0.1:" +
                                     server->port() + " - " + c.cause);
  }
}

// A report that cannot be written ends the run with a fatal line naming
// the cause and status 1, before anything else is done: the host item
// stops at its first line, before connecting.
TEST_F(HostileE2eTest, OutputThatCannotBeWrittenIsAFailure) {
  const std::string example = kSourceDir + "/examples/example.pem";
  const std::vector<std::vector<std::string>> kCases = {
      {example},
      {example, example},
      {"https://127.0.0.1:1"},
      {"--help"},
  };
  for (const std::vector<std::string>& args : kCases) {
    SCOPED_TRACE(args.front());
    RunOptions options;
    options.stdout_file = "/dev/full";
    options.env = {{"NO_COLOR", "1"}};
    RunOutcome run = RunBinary(args, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(LastLine(run.err),
              "Error writing to stdout: No space left on device");
    EXPECT_EQ(CountLines(run.err, "Processing item:"),
              args.front() == "--help" ? 0u : 1u);
    EXPECT_EQ(run.err.find("Error connecting"), std::string::npos);
  }
}

// A reader that goes away ends the run as it ends any writer in a
// pipeline: by SIGPIPE, without a message, and no later item is handled.
TEST_F(HostileE2eTest, ReaderThatGoesAwayEndsTheRunQuietly) {
  const std::string example = kSourceDir + "/examples/example.pem";
  const std::vector<std::vector<std::string>> kCases = {
      {example, example},
      {"https://127.0.0.1:1"},
      {"--help"},
      {"completion", "bash"},
  };
  for (const std::vector<std::string>& args : kCases) {
    SCOPED_TRACE(args.front());
    RunOptions options;
    options.stdout_closed = true;
    options.env = {{"NO_COLOR", "1"}};
    RunOutcome run = RunBinary(args, options);
    EXPECT_EQ(run.signal, SIGPIPE);
    EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;
    EXPECT_LE(CountLines(run.err, "Processing item:"), 1u);
  }
}

}  // namespace
}  // namespace varquil::testing
