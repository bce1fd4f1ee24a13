// Feeds saved inputs through a fuzz target without libFuzzer, so every build
// replays the corpora and the regressions. Arguments are files or folders
// (read in name order, not recursively); each file is one input. A target
// reports a broken invariant by aborting: the last "replaying" line on
// stderr names the input. Fails when no input was found at all.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

bool Replay(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return false;
  }
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // An allocation of exactly the input's size, so a read past its end is
  // caught by AddressSanitizer.
  auto copy = std::make_unique<uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), copy.get());
  std::fprintf(stderr, "replaying %s\n", file.c_str());
  LLVMFuzzerTestOneInput(copy.get(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const fs::path arg = argv[i];
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      for (const fs::directory_entry& e : fs::directory_iterator(arg))
        if (e.is_regular_file() && e.path().filename() != "README.md") files.push_back(e.path());
    } else if (fs::exists(arg, ec)) {
      files.push_back(arg);
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no inputs found: every target needs a corpus\n");
    return 1;
  }
  // libFuzzer always starts with the empty input.
  const uint8_t none = 0;
  LLVMFuzzerTestOneInput(&none, 0);
  int replayed = 0;
  for (const fs::path& f : files) {
    if (!Replay(f)) return 1;
    ++replayed;
  }
  std::printf("%d inputs replayed\n", replayed);
  return 0;
}
