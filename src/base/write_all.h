#ifndef VARQUIL_BASE_WRITE_ALL_H_
#define VARQUIL_BASE_WRITE_ALL_H_

#include <string_view>

namespace varquil {

// Writes all of `text` to the file descriptor at once, retrying after
// interruptions. Write errors are ignored: a closed pipe or a full disk must
// not change what the program does next.
void WriteAll(int fd, std::string_view text);

}  // namespace varquil

#endif  // VARQUIL_BASE_WRITE_ALL_H_
