// A .bib file of the given text in the test's temporary folder, removed when it goes out of
// scope. Its name holds the process id and a count, so that test programs running at the
// same time, and the files of one program, never meet.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

class TempBib {
 public:
  explicit TempBib(const std::string& text) {
    static int n = 0;
    path_ = testing::TempDir() + "bib_" + std::to_string(::getpid()) + "_" + std::to_string(n++) + ".bib";
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~TempBib() { std::remove(path_.c_str()); }
  TempBib(const TempBib&) = delete;
  TempBib& operator=(const TempBib&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
