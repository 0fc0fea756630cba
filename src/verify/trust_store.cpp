#include "verify/trust_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "encoding/base64.h"
#include "encoding/pem.h"
#include "x509/parse_certificate.h"

namespace varquil::verify {
namespace {

std::string_view View(ByteView bytes) { return AsText(bytes); }

// Bundle files and directories of the common Linux distributions, in the
// order they are tried.
constexpr std::string_view kDefaultFiles[] = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL 6
    "/etc/ssl/ca-bundle.pem",                             // OpenSUSE
    "/etc/pki/tls/cacert.pem",                            // OpenELEC
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // CentOS, RHEL 7
    "/etc/ssl/cert.pem",                                  // Alpine
};
constexpr std::string_view kDefaultDirectories[] = {
    "/etc/ssl/certs",      // SLES10, SLES11
    "/etc/pki/tls/certs",  // Fedora, RHEL
};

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

// The whole file, or why it cannot be read.
std::expected<std::string, ReadFailure> ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(Failure("open", path, errno));
  // Store files are small: one read usually takes all, the next sees the
  // end. No fstat, as the syscalls are most of a directory's cost.
  std::string data;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return std::unexpected(Failure("read", path, error));
    }
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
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

// The entries of a directory worth reading, sorted by name.
std::expected<std::vector<std::string>, ReadFailure> ReadDirectoryEntries(
    const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return std::unexpected(Failure("open", path, errno));
  std::vector<std::string> names;
  const int dir_fd = ::dirfd(dir);
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_link = entry->d_type == DT_LNK;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      is_link =
          ::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(info.st_mode);
    }
    if (is_link && IsLinkToSibling(dir_fd, entry->d_name)) continue;
    names.emplace_back(name);
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) return std::unexpected(Failure("readdir", path, error));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TrustStore::TrustStore(std::vector<x509::Certificate> certificates) {
  certificates_.reserve(certificates.size());
  for (x509::Certificate& cert : certificates) {
    if (ders_.contains(View(cert.der))) continue;
    certificates_.push_back(std::move(cert));
    ders_.insert(View(certificates_.back().der));
  }
  for (size_t i = 0; i < certificates_.size(); ++i) {
    by_subject_[View(certificates_[i].subject.tlv)].push_back(i);
  }
  keys_.resize(certificates_.size());
}

Result<const PublicKey*> TrustStore::KeyAt(size_t index) const {
  std::optional<Result<PublicKey>>& key = keys_.at(index);
  if (!key) key.emplace(PublicKey::FromSpki(certificates_[index].Spki()));
  if (!*key) return std::unexpected(key->error());
  return &**key;
}

bool TrustStore::Contains(const x509::Certificate& cert) const {
  return ders_.contains(View(cert.der));
}

std::span<const size_t> TrustStore::IndicesWithSubject(
    ByteView subject_tlv) const {
  auto it = by_subject_.find(View(subject_tlv));
  if (it == by_subject_.end()) return {};
  return it->second;
}

Result<std::vector<std::string>> ListStoreDirectory(
    const std::string& directory) {
  auto entries = ReadDirectoryEntries(directory);
  if (!entries) return MakeError(entries.error().message);
  return std::move(*entries);
}

TrustStorePlaces SystemTrustStorePlaces(const Environment& env) {
  TrustStorePlaces places;
  if (auto file = env.get("SSL_CERT_FILE"); file && !file->empty()) {
    places.files.push_back(*file);
  } else {
    places.files.assign(std::begin(kDefaultFiles), std::end(kDefaultFiles));
  }
  if (auto dirs = env.get("SSL_CERT_DIR"); dirs && !dirs->empty()) {
    std::string_view rest = *dirs;
    for (;;) {
      const size_t colon = rest.find(':');
      places.directories.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  } else {
    places.directories.assign(std::begin(kDefaultDirectories),
                              std::end(kDefaultDirectories));
  }
  return places;
}

void AppendCertificatesFromPem(ByteView text,
                               std::unordered_set<std::string>& seen,
                               std::vector<x509::Certificate>& out) {
  while (auto block = encoding::LocatePemBlock(text)) {
    text = block->rest;
    if (block->label != "CERTIFICATE" || !block->headers.empty()) continue;
    auto der = encoding::DecodeBase64IgnoringBlanks(block->body_text);
    if (!der) continue;
    auto [it, added] = seen.emplace(AsText(*der));
    if (!added) continue;
    auto cert = x509::ParseCertificate(*der);
    // A certificate this program cannot read is no anchor for it.
    if (!cert) continue;
    out.push_back(std::move(*cert));
  }
}

Result<TrustStore> LoadTrustStore(const TrustStorePlaces& places) {
  std::vector<x509::Certificate> certificates;
  std::unordered_set<std::string> seen;
  std::optional<std::string> first_error;
  auto note = [&](const ReadFailure& failure) {
    if (!first_error && !failure.not_found) first_error = failure.message;
  };

  for (const std::string& file : places.files) {
    auto data = ReadWholeFile(file);
    if (data) {
      AppendCertificatesFromPem(AsBytes(*data), seen, certificates);
      break;
    }
    note(data.error());
  }
  for (const std::string& directory : places.directories) {
    auto entries = ReadDirectoryEntries(directory);
    if (!entries) {
      note(entries.error());
      continue;
    }
    for (const std::string& name : *entries) {
      // An entry that cannot be read (a subdirectory, a dangling link, no
      // permission) is passed over without failing the load.
      if (auto data = ReadWholeFile(directory + "/" + name)) {
        AppendCertificatesFromPem(AsBytes(*data), seen, certificates);
      }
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
