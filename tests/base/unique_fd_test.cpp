/*
 * Checks when UniqueFd closes a descriptor, by asking the kernel about both ends of a real pipe
 * after each move, release, reset and end of scope.
 */
#include "base/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace varquil {
namespace {

// F_GETFD changes nothing and fails on a closed number. The answer holds only while nothing else
// opens a descriptor, since the kernel reuses freed numbers.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Each pipe end is a descriptor whose closing the test can observe.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  // If pipe2 fails, both ends stay -1. There is no destructor: closing is left to the owners under
  // test.
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read_end = fds[0];
      write_end = fds[1];
    }
  }
};

TEST(UniqueFdTest, ClosesExactlyWhatItOwns) {
  Pipe p;
  ASSERT_TRUE(IsOpen(p.read_end) && IsOpen(p.write_end));
  {
    UniqueFd owner(p.read_end);
    UniqueFd moved(std::move(owner));
    EXPECT_FALSE(owner.valid());
    EXPECT_EQ(moved.get(), p.read_end);
    // Assigning over an owner closes what it held.
    UniqueFd other(p.write_end);
    other = std::move(moved);
    EXPECT_FALSE(IsOpen(p.write_end));
    EXPECT_TRUE(IsOpen(p.read_end));
  }
  // The read end went from owner to moved to other, and the last of these closed it on leaving the
  // scope.
  EXPECT_FALSE(IsOpen(p.read_end));
}

TEST(UniqueFdTest, ReleaseGivesUpAndResetCloses) {
  Pipe p;
  {
    UniqueFd owner(p.read_end);
    EXPECT_EQ(owner.release(), p.read_end);
    EXPECT_FALSE(owner);
  }
  EXPECT_TRUE(IsOpen(p.read_end));

  // The released descriptor has no owner at this point, so a new one takes it over.
  UniqueFd owner(p.read_end);
  owner.reset(p.write_end);
  EXPECT_FALSE(IsOpen(p.read_end));
  EXPECT_TRUE(IsOpen(p.write_end));
  owner.reset();
  EXPECT_FALSE(IsOpen(p.write_end));
}

}  // namespace
}  // namespace varquil
