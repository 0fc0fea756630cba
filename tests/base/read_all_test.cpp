#include "base/read_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "base/unique_fd.h"

namespace varquil {
namespace {

UniqueFd FileHolding(const std::string& text) {
  UniqueFd fd(memfd_create("input", MFD_CLOEXEC));
  EXPECT_EQ(write(fd.get(), text.data(), text.size()),
            static_cast<ssize_t>(text.size()));
  lseek(fd.get(), 0, SEEK_SET);
  return fd;
}

// The size a caller believes the input has may be wrong (the file changed
// after fstat, or the caller knows nothing); the bytes read never depend on
// it, only the limit does.
TEST(ReadToEndTest, ReadsEveryByteUpToTheLimitWhateverTheExpectedSize) {
  struct Case {
    size_t size;
    size_t expected_size;
    size_t limit;
    bool ok;
  };
  for (const Case& c : {
           Case{0, 0, 0, true},
           Case{1, 0, 0, false},
           Case{10, 10, 10, true},
           Case{11, 10, 10, false},
           Case{10, 3, 100, true},         // grew after fstat
           Case{10, 1000, 100, true},      // shrank after fstat
           Case{200000, 0, 200000, true},  // unknown: room doubles
           Case{200001, 0, 200000, false},
           Case{200001, 200001, 200000, false},
           Case{300000, 5, 1 << 20, true},
       }) {
    SCOPED_TRACE(testing::Message()
                 << c.size << " bytes, expected " << c.expected_size
                 << ", limit " << c.limit);
    const std::string text(c.size, 'x');
    const UniqueFd fd = FileHolding(text);
    // A buffer that held something larger is reused, not appended to.
    Bytes data(400000, 'y');
    auto read = ReadToEnd(fd.get(), c.limit, data, c.expected_size);
    ASSERT_EQ(read.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(AsText(data), text);
    } else {
      EXPECT_EQ(read.error(), EFBIG);
    }
  }
}

TEST(ReadToEndTest, PipeIsReadAcrossShortReads) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  UniqueFd reader(ends[0]);
  std::string text;
  for (int i = 0; i < 50000; ++i) text += std::to_string(i);
  std::thread writer([&] {
    UniqueFd out(ends[1]);
    // Small pieces, so that reads come back short.
    for (size_t at = 0; at < text.size(); at += 1000) {
      std::string_view piece = std::string_view(text).substr(at, 1000);
      ASSERT_EQ(write(out.get(), piece.data(), piece.size()),
                static_cast<ssize_t>(piece.size()));
    }
  });
  Bytes data;
  auto read = ReadToEnd(reader.get(), 1 << 20, data);
  writer.join();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(AsText(data), text);
}

TEST(ReadToEndTest, EndlessSourceStopsPastTheLimitAndFailuresGiveErrno) {
  const UniqueFd zero(open("/dev/zero", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(zero);
  Bytes data;
  EXPECT_EQ(ReadToEnd(zero.get(), 1 << 20, data).error(), EFBIG);
  EXPECT_LE(data.size(), size_t{1 << 20} + 1);
  EXPECT_EQ(ReadToEnd(-1, 10, data).error(), EBADF);
  const UniqueFd root(open("/", O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(ReadToEnd(root.get(), 10, data).error(), EISDIR);
}

}  // namespace
}  // namespace varquil
