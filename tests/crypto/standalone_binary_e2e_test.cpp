// The executable is the whole program: a copy of it alone in a directory
// opens a PKCS#12 store, which needs OpenSSL's hashes and ciphers.

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gtest/gtest.h"
#include "support/run_binary.h"

namespace varquil {
namespace {

namespace fs = std::filesystem;

TEST(StandaloneBinaryTest, CopyAloneInADirectoryOpensAStore) {
  std::string pattern = ::testing::TempDir() + "/varquil_copy_XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path root = fs::canonical(pattern);
  const fs::path binary = root / "varquil";
  fs::copy_file(testing::BinaryPath(), binary);

  const fs::path output = root / "output.txt";
  const std::string command =
      "cd '" + root.string() + "' && ./varquil --pass secret '" +
      VARQUIL_DECODE_FIXTURES + "/p12_in_block.pem' >'" + output.string() +
      "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(output);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  fs::remove_all(root);

  ASSERT_TRUE(WIFEXITED(status)) << text;
  EXPECT_EQ(WEXITSTATUS(status), 0) << text;
  EXPECT_NE(text.find("Subject: CN=leaf.varquil.test"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace varquil
