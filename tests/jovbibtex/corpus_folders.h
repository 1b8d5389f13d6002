// The real bibliographies beside the project, as the folders that hold .bib files:
// the parameters of the tests that read every corpus file.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

/// The folders of `corpus` that hold .bib files, relative to it, sorted; none when
/// the corpus is not there.
inline std::vector<std::string> corpusFolders(const std::filesystem::path& corpus) {
  namespace fs = std::filesystem;
  std::vector<std::string> folders;
  std::error_code ec;
  if (!fs::is_directory(corpus, ec)) return folders;
  for (const auto& e : fs::recursive_directory_iterator(corpus, ec))
    if (e.is_regular_file() && e.path().extension() == ".bib")
      folders.push_back(fs::relative(e.path().parent_path(), corpus).string());
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  return folders;
}
