// Replays the fuzz targets over fixed inputs as GoogleTest cases: every file of
// fuzz/regressions/<target>/ (inputs that once crashed, hung or leaked) and the
// test fixtures, one test per target and input. Sanitizer builds catch leaks
// and memory errors; a broken property aborts the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "replay_targets.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The inputs of one target: its regressions, then the fixtures, in name order.
std::vector<fs::path> inputsOf(const std::string& target) {
  std::vector<fs::path> found;
  for (const fs::path& dir : {fs::path(QUENDA_FUZZ_REGRESSIONS) / target, fs::path(QUENDA_TEST_DATA)}) {
    if (!fs::is_directory(dir)) continue;
    std::vector<fs::path> here;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      if (e.is_regular_file() && e.path().filename() != "README.md") here.push_back(e.path());
    }
    std::sort(here.begin(), here.end());
    found.insert(found.end(), here.begin(), here.end());
  }
  return found;
}

// A test name of letters, digits and underscores, as GoogleTest filters expect.
std::string testName(const fs::path& input) {
  std::string rel =
      fs::relative(input, fs::path(QUENDA_FUZZ_REGRESSIONS).parent_path().parent_path()).string();
  std::replace_if(
      rel.begin(), rel.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return rel;
}

class Replay : public testing::Test {
 public:
  Replay(const replay::Target& target, fs::path input) : target_(target), input_(std::move(input)) {}
  void TestBody() override {
    const std::vector<std::uint8_t> bytes = readBytes(input_);
    // The fuzzers never pass a null pointer; an empty input still gets valid memory.
    const std::uint8_t empty = 0;
    EXPECT_EQ(0, target_.one(bytes.empty() ? &empty : bytes.data(), bytes.size())) << input_;
  }

 private:
  const replay::Target& target_;
  fs::path input_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (const replay::Target& t : replay::targets) {
    for (const fs::path& input : inputsOf(t.name)) {
      testing::RegisterTest(t.name, testName(input).c_str(), nullptr, nullptr, __FILE__, __LINE__,
                            [&t, input]() -> testing::Test* { return new Replay(t, input); });
    }
  }
  return RUN_ALL_TESTS();
}
