// A deterministic stand-in for libFuzzer, so the fuzz targets run in every
// build: each file of the corpus directories, then pseudo-random inputs and
// mutations of the corpus from a fixed seed.
//   fuzz_x [--runs N] [--max-len L] [corpus_dir...]
#include <dirent.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The input under test, written to ./fuzz-failure when a check aborts, so the
// failure can be replayed (pass the file's directory as a corpus).
const std::string* g_current = nullptr;

void save_failure(int) {
  if (g_current) {
    if (FILE* f = std::fopen("fuzz-failure", "wb")) {
      std::fwrite(g_current->data(), 1, g_current->size(), f);
      std::fclose(f);
    }
  }
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

void run_one(const std::string& input) {
  g_current = &input;
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  g_current = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 20000;
  size_t max_len = 512;
  std::vector<std::string> corpus;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::atol(argv[++i]);
    } else if (std::strcmp(argv[i], "--max-len") == 0 && i + 1 < argc) {
      max_len = static_cast<size_t>(std::atol(argv[++i]));
    } else if (DIR* d = opendir(argv[i])) {
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(std::string(argv[i]) + "/" + e->d_name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        corpus.push_back(s.str());
      }
      closedir(d);
    }
  }
  std::signal(SIGABRT, save_failure);
  for (const auto& c : corpus) run_one(c);

  std::mt19937_64 rng(0x7A7E5EEDULL);
  // Bytes that matter to the programs more than others.
  const uint8_t interesting[] = {0x00, 0x07, 0x08, 0x09, 0x0A, 0x0D, 0x1B, 0x20, 0x3B, 0x3E, 0x40, 0x5B,
                                 0x5C, 0x7E, 0x7F, 0x80, 0x81, 0x86, 0x9F, 0xA0, 0xA1, 0xDF, 0xE0, 0xFC, 0xFD,
                                 0xFF, '[', 'H', 'm', ';', '1', '2', '5', '*', '?', '.', '\\', ':'};
  std::string input;
  for (long r = 0; r < runs; ++r) {
    input.clear();
    if (!corpus.empty() && rng() % 2 == 0) {
      input = corpus[rng() % corpus.size()];
      for (int m = static_cast<int>(rng() % 8); m >= 0 && !input.empty(); --m)
        input[rng() % input.size()] = static_cast<char>(rng() % 3 ? interesting[rng() % sizeof interesting] : rng());
      if (rng() % 4 == 0) input.append(input.substr(rng() % (input.size() + 1)));
    } else {
      size_t len = rng() % (max_len + 1);
      for (size_t k = 0; k < len; ++k)
        input += static_cast<char>(rng() % 2 ? interesting[rng() % sizeof interesting] : rng());
    }
    if (input.size() > max_len * 2) input.resize(max_len * 2);
    run_one(input);
  }
  std::printf("%zu corpus inputs and %ld generated inputs, no failure\n", corpus.size(), runs);
  return 0;
}
