/*
 * Reads from in-memory files, an endless device and failing descriptors or paths, and checks both
 * the bytes and the error text. The limit is inclusive: 10 bytes pass with a limit of 10, while 11
 * are refused as a whole.
 */
#include "driver/read_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace varquil::driver {
namespace {

int Filled(std::string_view text) {
  int fd = memfd_create("input", MFD_CLOEXEC);
  EXPECT_EQ(write(fd, text.data(), text.size()),
            static_cast<ssize_t>(text.size()));
  // Writing left the offset at the end; without this rewind the reader would find no input.
  lseek(fd, 0, SEEK_SET);
  return fd;
}

TEST(ReadAllTest, ReadsUpToTheLimit) {
  struct Case {
    size_t size;
    size_t limit;
    bool ok;
  };
  for (const Case& c :
       {Case{0, 0, true}, Case{0, 10, true}, Case{10, 10, true},
        Case{11, 10, false}, Case{200000, 200000, true},
        Case{200001, 200000, false}, Case{300000, 200000, false}}) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, limit " << c.limit);
    std::string text(c.size, 'x');
    int fd = Filled(text);
    auto data = ReadAll(fd, c.limit);
    close(fd);
    ASSERT_EQ(data.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(AsText(*data), text);
    } else {
      EXPECT_EQ(data.error().message,
                "input larger than " + std::to_string(c.limit) + " bytes");
    }
  }
}

TEST(ReadAllTest, EndlessSourceStopsAtTheLimit) {
  int fd = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // This device has no end of file, so the call returns only if reading stops soon after 1 MiB.
  EXPECT_FALSE(ReadAll(fd, 1 << 20).has_value());
  close(fd);
}

TEST(ReadAllTest, FailuresCarryTheSystemText) {
  EXPECT_EQ(ReadAll(-1).error().message, "Bad file descriptor");
  EXPECT_EQ(ReadFile("/").error().message, "Is a directory");
  EXPECT_EQ(ReadFile("/no/such/file").error().message,
            "No such file or directory");
  // Length 11 keeps the NUL and the "x" after the nine characters of "/dev/null", so a name with
  // an embedded NUL must fail rather than open the shorter path.
  EXPECT_FALSE(ReadFile(std::string("/dev/null\0x", 11)).has_value());
  EXPECT_EQ(AsText(*ReadFile("/dev/null")), "");
}

}  // namespace
}  // namespace varquil::driver
