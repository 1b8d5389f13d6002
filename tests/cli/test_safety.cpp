// quenda's outputs under what a caller or a system does to it: signals the caller ignored
// (nohup), a file-size limit, an output that is a symbolic link, and an output that is the
// input under another name.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

#include "Support.h"

// Starts the quenda executable as a separate process and judges it by its exit status, its error
// text and the files it leaves in a temporary folder. The signal and limit tests go through Child,
// which sets the process up between fork and exec and keeps the write end of its standard input.
// While that end is open, a run importing "-" cannot reach end of file, so a test can wait for the
// handlers, read the signal masks and send a signal before it supplies input and calls wait. The
// link and same-file tests need no such control and use runQuenda.
extern char** environ;

namespace {

using namespace quenda::testing;
using ::testing::HasSubstr;

const std::string EXAMPLE = QUENDA_EXAMPLES "/vogen.bib";

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper.
#define REQUIRE_BIBTEX() \
  if (!bibtexPluginLoaded()) GTEST_SKIP() << "the BibTeX plugin is not built"

// A quenda run whose standard input is a pipe held by the test, started with SIGHUP
// ignored or with a file-size limit, as a shell's nohup or ulimit starts it.
class Child {
 public:
  struct Setting {
    bool ignoreHangup = false;
    rlim_t fileSizeLimit = RLIM_INFINITY;
  };
  Child(const std::vector<std::string>& args, Setting setting, const std::string& err) {
    std::vector<std::string> strings{QUENDA_EXE};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e)
      if (std::strncmp(*e, "QUENDA_PLUGIN_PATH=", 19) != 0) envp.push_back(*e);
    envp.push_back(nullptr);
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("no pipe");
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_ = fork();
    if (pid_ == 0) {
      // Only calls that are safe between fork and exec.
      dup2(ends[0], 0);
      dup2(errFd, 1);
      dup2(errFd, 2);
      close(ends[0]);
      close(ends[1]);
      if (setting.ignoreHangup) signal(SIGHUP, SIG_IGN);
      const struct rlimit limit { setting.fileSizeLimit, setting.fileSizeLimit };
      if (setting.fileSizeLimit != RLIM_INFINITY) setrlimit(RLIMIT_FSIZE, &limit);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(ends[0]);
    close(errFd);
    input_ = ends[1];
  }
  ~Child() {
    closeInput();
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  void write(const std::string& text) {
    ASSERT_EQ(::write(input_, text.data(), text.size()), ssize_t(text.size()));
  }
  void closeInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  /// The raw status of waitpid.
  int wait() {
    closeInput();
    waitpid(pid_, &status_, 0);
    return status_;
  }
  /// The signal mask of a line of /proc/PID/status ("SigIgn", "SigCgt").
  unsigned long long mask(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    return 0;
  }
  /// Waits until the program has set its signal handlers (it then reads standard input).
  /// Until it has started, the child is a copy of the test, whose handlers may be set too.
  bool waitForHandlers() const {
    for (int i = 0; i < 1000; ++i) {
      if (started() && (mask("SigCgt") & bit(SIGTERM))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  static unsigned long long bit(int signal) { return 1ULL << (signal - 1); }
  /// Whether the child runs quenda yet, not the test it was forked from.
  bool started() const {
    std::ifstream comm("/proc/" + std::to_string(pid_) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name == "quenda";
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int status_ = -1;
};

TEST(Signals, AHangupTheCallerIgnoredIsIgnored) {
  REQUIRE_BIBTEX();
  TempDir dir;
  Child child({"import", "-", "-i", "BibTeX", "-o", dir / "graph.json"}, {true, RLIM_INFINITY}, dir / "err");
  ASSERT_TRUE(child.waitForHandlers());
  EXPECT_TRUE(child.mask("SigIgn") & Child::bit(SIGHUP));
  EXPECT_FALSE(child.mask("SigCgt") & Child::bit(SIGHUP));
  EXPECT_TRUE(child.mask("SigCgt") & Child::bit(SIGINT));
  // With SIGXFSZ ignored, a write past the size limit fails with EFBIG instead of ending the
  // process.
  EXPECT_TRUE(child.mask("SigIgn") & Child::bit(SIGXFSZ));
  // Sent before any input, so the graph can only be written by a run that outlived the signal.
  ASSERT_EQ(kill(child.pid(), SIGHUP), 0);
  child.write(readFile(EXAMPLE));
  const int status = child.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(dir / "err");
  EXPECT_THAT(readFile(dir / "graph.json"), HasSubstr("\"nodes\""));
}

TEST(Signals, AHangupOtherwiseEndsTheRunAndWritesNothing) {
  REQUIRE_BIBTEX();
  TempDir dir;
  Child child({"import", "-", "-i", "BibTeX", "-o", dir / "graph.json"}, {}, dir / "err");
  ASSERT_TRUE(child.waitForHandlers());
  EXPECT_TRUE(child.mask("SigCgt") & Child::bit(SIGHUP));
  ASSERT_EQ(kill(child.pid(), SIGHUP), 0);
  const int status = child.wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP);
  EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"err"});
}

TEST(Signals, AFileSizeLimitIsAWriteErrorThatLeavesTheOldFile) {
  REQUIRE_BIBTEX();
  TempDir dir;
  // A folder of its own keeps the err file out of the listing below, which would show any leftover
  // temporary file.
  ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
  const std::string output = dir / "out/graph.graphml";
  writeFile(output, "old");
  // The limit applies to each file separately, err included, where the one-line message fits in
  // 4096 bytes.
  Child child({"import", EXAMPLE, "-o", output}, {false, 4096}, dir / "err");
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(readFile(dir / "err"), "quenda: cannot write '" + output + "': File too large\n");
  EXPECT_EQ(readFile(output), "old");
  EXPECT_EQ(listFolder(dir / "out"), std::vector<std::string>{"graph.graphml"});
}

TEST(Outputs, ASymbolicLinkIsWrittenThroughToItsTarget) {
  REQUIRE_BIBTEX();
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
  writeFile(dir / "real/target.json", "old");
  // A relative target is resolved from the folder of the link, not from the working directory.
  ASSERT_EQ(symlink("real/target.json", (dir / "link.json").c_str()), 0);
  ASSERT_EQ(symlink("real/new.json", (dir / "dangling.json").c_str()), 0);
  const Result r = runQuenda({"import", EXAMPLE, "-o", dir / "link.json", "-o", dir / "dangling.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* link : {"link.json", "dangling.json"}) {
    struct stat info {};
    // lstat looks at the link itself, so this fails if an output replaced the link with a regular
    // file.
    ASSERT_EQ(lstat((dir / link).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << link;
  }
  EXPECT_THAT(readFile(dir / "real/target.json"), HasSubstr("\"nodes\""));
  EXPECT_EQ(readFile(dir / "real/new.json"), readFile(dir / "real/target.json"));
  EXPECT_EQ(listFolder(dir / "real"), (std::vector<std::string>{"new.json", "target.json"}));
}

// The input named as an output, under its own name, a link or another path, is refused
// before anything is read or written.
TEST(Outputs, TheInputIsNeverAnOutput) {
  REQUIRE_BIBTEX();
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  const std::string input = dir / "same.json";
  const std::string bibliography = readFile(EXAMPLE);
  writeFile(input, bibliography);
  ASSERT_EQ(symlink("same.json", (dir / "link.json").c_str()), 0);
  ASSERT_EQ(link(input.c_str(), (dir / "hard.json").c_str()), 0);
  // The hard link is a regular file sharing the input's inode, so resolving symbolic links would
  // not reveal it. The last path resolves only because sub exists.
  for (const std::string& output : {input, dir / "link.json", dir / "hard.json", dir / "sub/../same.json"}) {
    SCOPED_TRACE(output);
    // other.svg comes before the refused output, so its absence shows that no output is written
    // until all have been checked.
    const Result r = runQuenda({"import", input, "-i", "BibTeX", "-o", dir / "other.svg", "-o", output});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, ::testing::StartsWith("quenda: the output '" + output + "' is the file to import, '" +
                                             input + "'; writing it would destroy it\n"));
    EXPECT_EQ(readFile(input), bibliography);
    EXPECT_FALSE(exists(dir / "other.svg"));
  }
}

}  // namespace
