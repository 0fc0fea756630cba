// The executable finds its crypto module from its own location only, says
// which file it could not load, and maps no OpenSSL library for items that
// need none.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/run_binary.h"

namespace varquil {
namespace {

namespace fs = std::filesystem;
using testing::BinaryPath;
using testing::RunBinary;
using testing::RunOptions;

const std::string kStore =
    std::string(VARQUIL_DECODE_FIXTURES) + "/p12_in_block.pem";

struct Outcome {
  std::string output;  // standard output and error together
  int status = -1;
};

// Runs `binary` on the PEM block that holds a PKCS#12 store, from a working
// directory that holds a module of its own, which must not count.
Outcome RunCopy(const fs::path& binary, const fs::path& work) {
  const fs::path output = work / "output.txt";
  const std::string command = "cd '" + work.string() + "' && '" +
                              binary.string() + "' --pass secret '" + kStore +
                              "' >'" + output.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(output);
  return {std::string(std::istreambuf_iterator<char>(in), {}),
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

class ModuleLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "/varquil_module_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = fs::canonical(pattern);
    fs::create_directories(root_ / "work");
    // A module in the working directory is never looked at.
    fs::copy_file(VARQUIL_CRYPTO_MODULE_PATH,
                  root_ / "work" / "varquil-crypto.so");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Puts a copy of the binary at `relative` and, unless `module` is empty,
  // a copy of `module` at `module_relative`.
  fs::path Lay(const fs::path& relative, const fs::path& module,
               const fs::path& module_relative) {
    fs::create_directories((root_ / relative).parent_path());
    fs::copy_file(BinaryPath(), root_ / relative);
    if (!module.empty()) {
      fs::create_directories((root_ / module_relative).parent_path());
      fs::copy_file(module, root_ / module_relative);
    }
    return root_ / relative;
  }

  fs::path root_;
};

TEST_F(ModuleLayoutTest, FoundWhereInstalledOrBesideTheBinary) {
  struct Case {
    const char* binary;
    const char* module;
  };
  for (const Case& c :
       {Case{"usr/bin/varquil", "usr/lib/varquil/varquil-crypto.so"},
        Case{"tree/varquil", "tree/varquil-crypto.so"}}) {
    const fs::path binary = Lay(c.binary, VARQUIL_CRYPTO_MODULE_PATH, c.module);
    const Outcome outcome = RunCopy(binary, root_ / "work");
    EXPECT_EQ(outcome.status, 0) << c.binary << "\n" << outcome.output;
    EXPECT_NE(outcome.output.find("Subject: CN=leaf.varquil.test"),
              std::string::npos)
        << c.binary << "\n"
        << outcome.output;
  }
}

TEST_F(ModuleLayoutTest, MissingModuleIsNamedInTheItemsError) {
  const fs::path binary = Lay("usr/bin/varquil", {}, {});
  const Outcome outcome = RunCopy(binary, root_ / "work");
  // The installed place is named, as the binary lies in a bin directory.
  const std::string expected = "pkcs12: cannot load " +
                               (root_ / "usr/bin").string() +
                               "/../lib/varquil/varquil-crypto.so: ";
  EXPECT_NE(outcome.output.find(expected), std::string::npos) << outcome.output;
  EXPECT_NE(outcome.output.find("No such file or directory"), std::string::npos)
      << outcome.output;
  EXPECT_EQ(outcome.output.find("Subject:"), std::string::npos)
      << outcome.output;
}

TEST_F(ModuleLayoutTest, ForeignModuleIsRefused) {
  // A shared library that loads but is not this build's module.
  const fs::path binary = Lay("tree/varquil", "/lib/x86_64-linux-gnu/libz.so.1",
                              "tree/varquil-crypto.so");
  const Outcome outcome = RunCopy(binary, root_ / "work");
  EXPECT_NE(outcome.output.find(
                "pkcs12: cannot load " + (root_ / "tree").string() +
                "/varquil-crypto.so: it is not the module of this build"),
            std::string::npos)
      << outcome.output;
}

// Items that need no cryptography leave OpenSSL unloaded; the dynamic
// loader lists every library it maps.
TEST(ModuleLoadingTest, OnlyItemsThatNeedItLoadOpenSsl) {
  struct Case {
    std::vector<std::string> args;
    bool loads;
  };
  const std::string example =
      std::string(VARQUIL_SOURCE_DIR) + "/examples/example.pem";
  for (const Case& c :
       {Case{{"--help"}, false}, Case{{"--path", example}, false},
        Case{{"--pass", "secret", kStore}, true}}) {
    RunOptions options;
    options.env["LD_DEBUG"] = "files";
    const testing::RunOutcome outcome = RunBinary(c.args, options);
    EXPECT_EQ(outcome.status, 0) << c.args.back() << "\n" << outcome.raw_err;
    for (const char* library :
         {"varquil-crypto.so", "libcrypto.so", "libssl.so"}) {
      EXPECT_EQ(outcome.raw_err.find(library) != std::string::npos, c.loads)
          << c.args.back() << " " << library;
    }
  }
}

}  // namespace
}  // namespace varquil
