// The bounds that keep hostile files from exhausting memory, checked with exact
// messages: a value that @string macros make longer than kMaxValueLength is
// refused when it is read, one just below the bound reads in full.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base.h"
#include "file.h"

namespace {

// A file with one 4 KiB macro used `uses` times in the title of entry k.
std::string writeMacroFile(const std::string& name, int uses) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  std::ofstream out(path, std::ios::binary);
  out << "@string{m = {" << std::string(4096, 'x') << "}}\n@article{k,\n  title = m";
  for (int i = 1; i < uses; ++i) out << " # m";
  out << "\n}\n";
  return path;
}

TEST(Limits, ValueMadeLongByMacrosIsRefused) {
  const std::string path = writeMacroFile("quenda-limits-over.bib", 4097);  // 4097 x 4 KiB > 16 MiB
  jovbib::File f;
  f.readFromFile(path, jovbib::File::StrictQuote);  // the parts are stored unresolved: reading succeeds
  std::remove(path.c_str());
  ASSERT_EQ(f.entries().size(), 1u);
  try {
    f.entries()[0].field("title").value();
    FAIL() << "no error";
  } catch (const jovbib::parsing_error& e) {
    EXPECT_STREQ(e.what(), "the value of field title in k is longer than 16777216 bytes");
    EXPECT_TRUE(e.isInline());
  }
}

TEST(Limits, ValueUpToTheBoundReads) {
  const std::string path = writeMacroFile("quenda-limits-at.bib", 4096);  // exactly 16 MiB
  jovbib::File f;
  f.readFromFile(path, jovbib::File::StrictQuote);
  std::remove(path.c_str());
  ASSERT_EQ(f.entries().size(), 1u);
  EXPECT_EQ(f.entries()[0].field("title").value().size(), jovbib::kMaxValueLength);
}

}  // namespace
