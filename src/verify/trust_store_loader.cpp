#include "verify/trust_store_loader.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "base/read_all.h"
#include "base/unique_fd.h"
#include "encoding/base64.h"
#include "encoding/pem.h"

namespace varquil::verify {
namespace {

// A failure to read a place, and whether it is only that the place does
// not exist (which never makes loading fail).
struct ReadFailure {
  std::string message;
  bool not_found = false;
};

ReadFailure Failure(std::string_view operation, const std::string& path,
                    int error) {
  return {fmt::format("{} {}: {}", operation, path, std::strerror(error)),
          error == ENOENT};
}

// Which file a name led to, so that a directory entry that is the bundle
// file itself can be passed over.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
};

// The path of `name` in messages: `directory` + "/" + `name`, or `name`
// alone for a name not in a listed directory. Made only when needed.
std::string PathOf(std::string_view directory, const char* name) {
  if (directory.empty()) return name;
  return fmt::format("{}/{}", directory, name);
}

// Reads the whole file `name` (relative to `dir_fd`, or AT_FDCWD) into
// `data`, replacing what it held (its buffer is reused), or says why it
// cannot be read. `id`, when given, receives the file's identity. Only
// regular files are read, and only up to kMaxStoreFileBytes: a link to a
// device such as /dev/zero would never end, and a FIFO would wait for a
// writer.
std::expected<void, ReadFailure> ReadWholeFile(int dir_fd, const char* name,
                                               std::string_view directory,
                                               Bytes& data,
                                               FileId* id = nullptr) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer before
  // fstat can tell what it is.
  const UniqueFd fd(::openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    return std::unexpected(Failure("open", PathOf(directory, name), errno));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return std::unexpected(Failure("stat", PathOf(directory, name), errno));
  }
  if (S_ISDIR(info.st_mode)) {
    return std::unexpected(Failure("read", PathOf(directory, name), EISDIR));
  }
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(ReadFailure{
        fmt::format("open {}: not a regular file", PathOf(directory, name))});
  }
  if (id != nullptr) *id = {info.st_dev, info.st_ino};
  auto too_large = [&] {
    return std::unexpected(
        ReadFailure{fmt::format("read {}: larger than {} bytes",
                                PathOf(directory, name), kMaxStoreFileBytes)});
  };
  // A file known to be too large is not read at all; one that grows while
  // it is read stops at the limit.
  if (static_cast<uintmax_t>(info.st_size) > kMaxStoreFileBytes) {
    return too_large();
  }
  if (auto read = ReadToEnd(fd.get(), kMaxStoreFileBytes, data,
                            static_cast<size_t>(info.st_size));
      !read) {
    if (read.error() == EFBIG) return too_large();
    return std::unexpected(
        Failure("read", PathOf(directory, name), read.error()));
  }
  return {};
}

// A symbolic link to another entry of the same directory: the hash-named
// links that c_rehash makes beside each certificate file.
bool IsLinkToSibling(int dir_fd, const char* name) {
  char target[4096];
  const ssize_t n = ::readlinkat(dir_fd, name, target, sizeof target);
  if (n < 0 || static_cast<size_t>(n) == sizeof target) return false;
  return std::string_view(target, static_cast<size_t>(n)).find('/') ==
         std::string_view::npos;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// An open directory and the entries of it worth reading, sorted by name.
// The entries are opened relative to it, which spares the kernel walking
// the directory's path once per entry.
struct DirectoryListing {
  std::unique_ptr<DIR, DirCloser> dir;
  std::vector<std::string> names;

  int fd() const { return ::dirfd(dir.get()); }
};

// Leaves out the plain file `skip` names, when given: the bundle file read
// before the directories often lies in one of them.
std::expected<DirectoryListing, ReadFailure> ReadDirectoryEntries(
    const std::string& path, const std::optional<FileId>& skip = {}) {
  DirectoryListing listing{
      std::unique_ptr<DIR, DirCloser>(::opendir(path.c_str())), {}};
  if (!listing.dir) return std::unexpected(Failure("open", path, errno));
  const int dir_fd = listing.fd();
  std::optional<ino_t> skip_inode;
  if (struct stat info{};
      skip && ::fstat(dir_fd, &info) == 0 && info.st_dev == skip->device) {
    skip_inode = skip->inode;
  }
  for (;;) {
    // Cleared before each call: readdir leaves errno alone at the end of
    // the directory, and the calls below may set it for one entry.
    errno = 0;
    const dirent* entry = ::readdir(listing.dir.get());
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(Failure("readdir", path, errno));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (entry->d_type == DT_REG && entry->d_ino == skip_inode) continue;
    bool is_link = entry->d_type == DT_LNK;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      is_link =
          ::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(info.st_mode);
    }
    if (is_link && IsLinkToSibling(dir_fd, entry->d_name)) continue;
    listing.names.emplace_back(name);
  }
  std::sort(listing.names.begin(), listing.names.end());
  return listing;
}

}  // namespace

Result<std::vector<std::string>> ListStoreDirectory(
    const std::string& directory) {
  auto listing = ReadDirectoryEntries(directory);
  if (!listing) return MakeError(listing.error().message);
  return std::move(listing->names);
}

namespace {

// The text after the first PEM block of `text` when that block is a plain
// "CERTIFICATE" block (LF line ends, no headers) whose body was met before,
// so it holds a certificate already taken (or one that does not decode);
// nullopt in every other case, which the full PEM reader then handles. A store
// directory mostly repeats the bundle, and this spares validating the base64 of
// each copy again.
std::optional<ByteView> SkipKnownBlock(std::string_view text,
                                       const SeenCertificates& seen) {
  constexpr std::string_view kBeginLine = "-----BEGIN CERTIFICATE-----\n";
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  // The block must be the first thing in the text that looks like PEM.
  const size_t begin = text.find("-----");
  if (begin == std::string_view::npos ||
      text.compare(begin, kBeginLine.size(), kBeginLine) != 0 ||
      (begin != 0 && text[begin - 1] != '\n')) {
    return std::nullopt;
  }
  const size_t body = begin + kBeginLine.size();
  const size_t end = text.find("-----", body);
  if (end == std::string_view::npos ||
      text.compare(end, kEnd.size(), kEnd) != 0 || text[end - 1] != '\n' ||
      !seen.bodies.contains(
          SeenCertificates::KeyOf(text.substr(body, end - body)))) {
    return std::nullopt;
  }
  // Nothing but blanks and tabs may follow on the END line.
  size_t after = end + kEnd.size();
  while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) {
    ++after;
  }
  if (after + 1 < text.size() && text[after] == '\r' &&
      text[after + 1] == '\n') {
    ++after;
  }
  if (after < text.size() && text[after] != '\n') return std::nullopt;
  return AsBytes(text.substr(std::min(after + 1, text.size())));
}

}  // namespace

SeenCertificates::BodyKey SeenCertificates::KeyOf(std::string_view body) {
  return {std::hash<std::string_view>{}(body), body.size()};
}

void AppendCertificatesFromPem(ByteView text, SeenCertificates& seen,
                               std::vector<Bytes>& out) {
  for (;;) {
    if (auto rest = SkipKnownBlock(AsText(text), seen)) {
      text = *rest;
      continue;
    }
    auto block = encoding::LocatePemBlock(text);
    if (!block) break;
    text = block->rest;
    if (block->label != "CERTIFICATE" || !block->headers.empty()) continue;
    // A body met before was taken already, or failed to decode already.
    if (!seen.bodies.insert(SeenCertificates::KeyOf(AsText(block->body_text)))
             .second) {
      continue;
    }
    auto der = encoding::DecodeBase64IgnoringBlanks(block->body_text);
    if (!der || !SubjectOf(*der)) continue;
    // The encoding's buffer stays where it is when it moves into `out`,
    // and when `out` grows.
    if (!seen.ders.insert(AsText(*der)).second) continue;
    out.push_back(std::move(*der));
  }
}

Result<TrustStore> LoadTrustStore(const TrustStorePlaces& places) {
  std::vector<Bytes> certificates;
  SeenCertificates seen;
  // One buffer serves every file: what is kept of a file is the
  // certificates it adds, and `seen` keeps no view into it. Its size stays
  // that of the largest file read.
  Bytes text;
  std::optional<std::string> first_error;
  auto note = [&](const ReadFailure& failure) {
    if (!first_error && !failure.not_found) first_error = failure.message;
  };

  std::optional<FileId> bundle;
  for (const std::string& file : places.files) {
    FileId id;
    auto read = ReadWholeFile(AT_FDCWD, file.c_str(), "", text, &id);
    if (read) {
      bundle = id;
      AppendCertificatesFromPem(text, seen, certificates);
      break;
    }
    note(read.error());
  }
  for (const std::string& directory : places.directories) {
    auto listing = ReadDirectoryEntries(directory, bundle);
    if (!listing) {
      note(listing.error());
      continue;
    }
    for (const std::string& name : listing->names) {
      // An entry that cannot be read (a subdirectory, a dangling link, no
      // permission) is passed over without failing the load.
      if (!ReadWholeFile(listing->fd(), name.c_str(), directory, text)) {
        continue;
      }
      AppendCertificatesFromPem(text, seen, certificates);
    }
  }
  if (certificates.empty() && first_error) return MakeError(*first_error);
  return TrustStore(std::move(certificates));
}

SystemTrustStore::SystemTrustStore(Loader loader) : loader_(std::move(loader)) {
  if (!loader_) {
    loader_ = [](const Environment& env) {
      return LoadTrustStore(SystemTrustStorePlaces(env));
    };
  }
}

Result<std::shared_ptr<const TrustStore>> SystemTrustStore::Get(
    const Environment& env) {
  if (store_) return store_;
  ++load_count_;
  auto loaded = loader_(env);
  if (!loaded) {
    return MakeError("failed to load system root CAs: " +
                     loaded.error().message);
  }
  store_ = std::make_shared<const TrustStore>(std::move(*loaded));
  return store_;
}

}  // namespace varquil::verify
