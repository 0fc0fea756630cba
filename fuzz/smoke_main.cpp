// A short, deterministic run of a fuzz target without libFuzzer, for the
// test suite: every seed file named on the command line (files, or
// directories of files; missing ones are skipped), a fixed number of
// mutations of each, and random buffers. A crash or abort fails the test.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Buffer = std::vector<uint8_t>;

void Run(const Buffer& input) {
  LLVMFuzzerTestOneInput(input.data(), input.size());
}

void AddFile(const std::filesystem::path& path, std::vector<Buffer>& seeds) {
  std::ifstream in(path, std::ios::binary);
  seeds.emplace_back(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// One random change: flip a bit, cut the tail, duplicate a slice, or
// overwrite a byte with a value that often matters to DER and base64.
Buffer Mutate(Buffer input, std::mt19937& random) {
  if (input.empty()) return Buffer{static_cast<uint8_t>(random())};
  std::uniform_int_distribution<size_t> at(0, input.size() - 1);
  switch (random() % 4) {
    case 0:
      input[at(random)] ^= static_cast<uint8_t>(1u << (random() % 8));
      break;
    case 1:
      input.resize(at(random));
      break;
    case 2: {
      size_t from = at(random);
      size_t length = std::min<size_t>(input.size() - from, random() % 64);
      Buffer slice(input.begin() + from, input.begin() + from + length);
      input.insert(input.begin() + at(random), slice.begin(), slice.end());
      break;
    }
    default: {
      static constexpr uint8_t kInteresting[] = {0x00, 0x30, 0x80, 0x81, 0x84,
                                                 0xff, '=',  '-',  '\n', '\r'};
      input[at(random)] = kInteresting[random() % sizeof kInteresting];
      break;
    }
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Buffer> seeds;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path, error)) {
      for (const auto& entry :
           std::filesystem::directory_iterator(path, error)) {
        if (entry.is_regular_file()) AddFile(entry.path(), seeds);
      }
    } else if (std::filesystem::is_regular_file(path, error)) {
      AddFile(path, seeds);
    }
  }
  std::mt19937 random(20261216);
  size_t runs = 0;
  for (const Buffer& seed : seeds) {
    Run(seed);
    Buffer mutated = seed;
    for (int round = 0; round < 32; ++round) {
      mutated = round % 8 == 0 ? Mutate(seed, random) : Mutate(mutated, random);
      Run(mutated);
    }
    runs += 33;
  }
  for (int round = 0; round < 2000; ++round) {
    Buffer noise(random() % 512);
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
    Run(noise);
    ++runs;
  }
  std::printf("%zu inputs from %zu seeds, no crash\n", runs, seeds.size());
  return 0;
}
