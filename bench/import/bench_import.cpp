// Speed and memory of the BibTeX import on one .bib file, in each of its three
// modes: reading alone, name splitting alone, building the graph, the layout,
// and the peak memory of the import. Every measurement runs in a child process
// of its own, so that each peak is that of the one step measured; times are the
// best of a few runs, since the machine may be busy with other work.
#include <qnd/Algorithm.h>
#include <qnd/DataSet.h>
#include <qnd/Graph.h>
#include <qnd/Messages.h>
#include <qnd/Plugin.h>
#include <qnd/PluginProgress.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <unordered_set>

#include "../common/process_figures.h"
#include "ImportBibTeX.h"
#include "author.h"
#include "base.h"
#include "file.h"

namespace {

using Clock = std::chrono::steady_clock;
// The parent process only starts children, collects their figures and prints them. inChild forks,
// runs readAndSplit or runImport in the child and returns the one line of text that came back
// through a pipe; main takes it apart by position, so the order of fields written and read must
// agree. Reading and splitting are timed first because each mode subtracts them from its import
// time. This constant sets the runs of those steps and of the import without layout, while the
// import with layout runs once.
constexpr int kRuns = 5;

using bench::NullBuffer;
// Must stay ahead of nullStream, which is constructed with its address.
NullBuffer nullBuffer;
std::ostream nullStream(&nullBuffer);

using bench::currentRssKiB;
using bench::peakRssKiB;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A layout that places nothing, for timing the import without its layout.
class NoLayout : public qnd::LayoutAlgorithm {
 public:
  explicit NoLayout(const qnd::PluginContext* c) : qnd::LayoutAlgorithm(c) {}
  // The same name that runImport looks for among the real plugins, so this class stands in for
  // that layout.
  std::string name() const override { return "FM^3 (OGDF)"; }
  // Reports success without touching a position, so the import is not told that its layout failed.
  bool run() override { return true; }
};
class NoLayoutFactory : public qnd::FactoryInterface {
 public:
  qnd::Plugin* createPluginObject(qnd::PluginContext* c) override { return new NoLayout(c); }
};

// Runs `work` in a child process and returns the line it printed.
template <class Work>
std::string inChild(Work work) {
  int out[2];
  if (pipe(out) != 0) return "";
  // Empties the stdio buffers before the fork; otherwise the child would start with a copy of
  // unprinted text and could print it a second time.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    const std::string line = work();
    if (write(out[1], line.data(), line.size()) < 0) _exit(1);
    // _exit skips the static destructors and exit handlers that the child inherited from the
    // parent.
    _exit(0);
  }
  // The parent gives up its copy of the write end, since a reader does not see end of file while
  // any write end is open.
  close(out[1]);
  int status = 0;
  return bench::collectChild(pid, out[0], status);
}

// Reading alone, then splitting the author lists of the distinct entries alone.
std::string readAndSplit(const std::string& path) {
  std::streambuf* saved = std::cout.rdbuf(&nullBuffer);
  jovbib::File file;
  auto t0 = Clock::now();
  file.readFromFile(path, jovbib::File::StrictQuote);
  const double read = since(t0);
  std::unordered_set<std::string> keys;
  long names = 0;
  t0 = Clock::now();
  for (const jovbib::FileEntry& e : file.entries()) {
    // insert reports false for a key seen before, so a repeated entry is split once at most. The
    // key is recorded even when the entry has no author.
    if (!keys.insert(e.key()).second || !e.hasField("author")) continue;
    jovbib::AuthorList list;
    list.readFrom(e.field("author").value());
    names += static_cast<long>(list.size());
  }
  // Includes the key lookups and the field access of the loop, not just the splitting.
  const double split = since(t0);
  std::cout.rdbuf(saved);
  std::ostringstream line;
  line << read << " " << split << " " << file.entries().size() << " " << names;
  return line.str();
}

// One whole import; with `realLayout` the plugin folder's layout, else none.
std::string runImport(const std::string& path, int mode, bool realLayout) {
  std::streambuf* saved = std::cout.rdbuf(&nullBuffer);
  qnd::setWarningOutput(nullStream);
  qnd::setErrorOutput(nullStream);
  // Static, so that the address given to registerPlugin stays valid after this function returns.
  static NoLayoutFactory noLayout;
  if (realLayout)
    qnd::PluginLister::instance()->loadPluginsFromDir(QUENDA_PLUGIN_DIR);
  else
    qnd::PluginLister::registerPlugin(&noLayout);
  if (realLayout && !qnd::PluginLister::instance()->pluginExists("FM^3 (OGDF)")) return "absent";
  // Taken after the plugins are loaded and before the graph exists, so that the difference from
  // the peak leaves out memory already resident here.
  const long base = currentRssKiB();
  qnd::Graph graph;
  qnd::DataSet ds;
  ds.set("file::filename", path);
  qnd::StringCollection modes("Authors;Authors & Publications;Publications");
  // An index into the list above, whose order must match modeNames in main.
  modes.current = static_cast<unsigned int>(mode);
  ds.set("Nodes to import", modes);
  qnd::SimplePluginProgress progress;
  qnd::AlgorithmContext context(&graph, &ds, &progress);
  ImportBibTeX import(&context);
  const auto t0 = Clock::now();
  const bool ok = import.importGraph();
  const double seconds = since(t0);
  std::cout.rdbuf(saved);
  std::ostringstream line;
  line << (ok ? "ok" : "failed") << " " << seconds << " " << graph.numberOfNodes() << " "
       << graph.numberOfEdges() << " " << (peakRssKiB() - base);
  return line.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : QUENDA_LARGEST_BIB;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    std::perror(path.c_str());
    return 1;
  }
  const double fileKiB = static_cast<double>(st.st_size) / 1024;
  std::printf("bench_import %s (%.1f MB)\n", path.c_str(), static_cast<double>(st.st_size) / 1e6);

  // Starts far above any real time, so the first run's figure replaces it in std::min.
  double read = 1e300, split = 1e300;
  long entries = 0, names = 0;
  for (int run = 0; run < kRuns; ++run) {
    double r = 0, s = 0;
    std::istringstream(inChild([&] { return readAndSplit(path); })) >> r >> s >> entries >> names;
    read = std::min(read, r);
    split = std::min(split, s);
  }
  std::printf("  reading            %8.3f s   (%ld entries)\n", read, entries);
  std::printf("  name splitting     %8.3f s   (%ld names)\n", split, names);

  const char* modeNames[] = {"Authors", "Authors & Publications", "Publications"};
  for (int mode = 0; mode < 3; ++mode) {
    std::string status;
    double seconds = 1e300;
    long nodes = 0, edges = 0, peak = 0;
    for (int run = 0; run < kRuns; ++run) {
      double t = 0;
      // Only the time is the best of the runs; the status, the counts and the peak are those of
      // the last one.
      std::istringstream(inChild([&] { return runImport(path, mode, false); })) >> status >> t >> nodes >>
          edges >> peak;
      seconds = std::min(seconds, t);
    }
    // An estimate from minima of separate processes: an import of 3.0 s with 1.2 s of reading and
    // 0.5 s of splitting leaves 1.3 s.
    const double building = seconds - read - split;
    // Counted in KiB, so a node adds 1: a file of 10240 KiB with 20000 nodes gives 51200 + 20000 =
    // 71200 KiB, printed as 69.5.
    const double memoryGoal = 5 * fileKiB + static_cast<double>(nodes);
    std::printf("mode \"%s\": %ld nodes, %ld edges (%s)\n", modeNames[mode], nodes, edges, status.c_str());
    std::printf(
        "  import w/o layout  %8.3f s   = %.2f x reading; the rest (graph, freeing, finishing) %.3f s\n",
        seconds, seconds / read, building);
    std::printf("  peak memory        %8.1f MB  goal %.1f MB (5 x file + 1 KB per node): %s\n", peak / 1024.0,
                memoryGoal / 1024, peak <= memoryGoal ? "met" : "MISSED");
    if (mode == 0) std::printf("  time goal (<= 2 x reading): %s\n", seconds <= 2 * read ? "met" : "MISSED");
    // The last mode is not measured with a layout.
    if (mode == 2) continue;
    std::string layoutStatus;
    double withLayout = 0;
    long peakWithLayout = 0;
    std::istringstream(inChild([&] { return runImport(path, mode, true); })) >> layoutStatus >> withLayout >>
        nodes >> edges >> peakWithLayout;
    // In this case the line holds just that word, so the numbers after it were not read and must
    // not be printed.
    if (layoutStatus == "absent")
      std::printf("  layout             (no \"FM^3 (OGDF)\" in %s)\n", QUENDA_PLUGIN_DIR);
    else
      std::printf("  layout             %8.3f s   (%s; peak with layout %.1f MB)\n", withLayout - seconds,
                  layoutStatus.c_str(), peakWithLayout / 1024.0);
  }
  return 0;
}
