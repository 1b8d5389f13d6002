// The pieces of quenda below its commands: help documents rendered as text, and output
// files that appear whole or not at all, through symbolic links, with the rights of the
// file they replace, and without a temporary left behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "AtomicFile.h"
#include "Commands.h"
#include "HelpText.h"
#include "Support.h"

namespace {

using namespace quenda::testing;

// The input mixes what the text must lose (doctype, style, title, attributes, the closing comment)
// with what it must keep, so one comparison covers both.
TEST(HelpText, RendersAParameterDocument) {
  const std::string document =
      "<!DOCTYPE html>\n<html><head><style type=\"text/css\">.body { font-family: sans-serif; }</style>"
      "<title>ignored</title></head>\n<body>\n<table border=\"0\" class=\"paramtable\">\n"
      "<tr><td><b>type</b></td><td class=\"b\">String Collection</td></tr>\n"
      "<tr><td><b>values</b></td><td class=\"b\">Authors <i>(authors only)</i><br>Both&nbsp;kinds "
      "<i>(authors &amp; publications)</i><br/>Publications &lt;only&gt; &#233;&#x2014;&bogus;</td></tr>\n"
      "</table>\n<p class=\"help\">The   type of\n nodes to create</p><!-- a comment -->\n</body></html>\n";
  // Each br starts a new line under the value: "values: " is 8 characters long, so the next lines
  // begin with 8 spaces. Both forms of numeric reference become UTF-8 (&#233; gives C3 A9,
  // &#x2014; gives E2 80 94), while an unknown name such as &bogus; stays as written.
  EXPECT_EQ(quenda::htmlToText(document),
            "type: String Collection\n"
            "values: Authors (authors only)\n"
            "        Both kinds (authors & publications)\n"
            "        Publications <only> \xC3\xA9\xE2\x80\x94&bogus;\n"
            "\n"
            "The type of nodes to create\n");
}

// Text that is not empty ends with one newline, empty text stays empty, and a "<" followed by a
// space opens no tag.
TEST(HelpText, PlainTextStaysAsItIs) {
  EXPECT_EQ(quenda::htmlToText("just a line"), "just a line\n");
  EXPECT_EQ(quenda::htmlToText(""), "");
  EXPECT_EQ(quenda::htmlToText("a < b"), "a < b\n");
}

TEST(AtomicFile, AppearsOnlyWhenCommitted) {
  TempDir dir;
  const std::string path = dir / "graph.json";
  writeFile(path, "old");
  {
    // The inner block ends the life of this object before the checks after it, so they see what
    // the destructor leaves.
    quenda::AtomicFile file(path);
    file.stream() << "half a graph";
    EXPECT_EQ(readFile(path), "old");
  }  // dropped: no commit
  EXPECT_EQ(readFile(path), "old");
  // The one name in the folder shows both that the old file is still there and that no temporary
  // is beside it.
  EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"graph.json"});

  quenda::AtomicFile file(path);
  file.stream() << "the whole graph";
  file.commit();
  EXPECT_EQ(readFile(path), "the whole graph");
  EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"graph.json"});
}

// Both failures must come from the constructor, before a caller has produced any data: FAIL stands
// right after it and is reached only when nothing is thrown.
TEST(AtomicFile, NamesADestinationItCannotWrite) {
  TempDir dir;
  try {
    quenda::AtomicFile file(dir / "missing/graph.json");
    FAIL() << "no failure";
  } catch (const quenda::Failure& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot write '" + (dir / "missing/graph.json") + "': No such file or directory");
  }
  try {
    quenda::AtomicFile file(dir.path());
    FAIL() << "no failure";
  } catch (const quenda::Failure& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write '" + dir.path() + "': Is a directory");
  }
}

// The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits:
// 0100640 gives 0640.
mode_t rightsOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(AtomicFile, ReplacesTheTargetOfAChainOfLinks) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
  writeFile(dir / "real/graph.json", "old");
  // graph.json -> step.json (absolute) -> real/graph.json (relative to the link's folder)
  ASSERT_EQ(symlink("real/graph.json", (dir / "step.json").c_str()), 0);
  ASSERT_EQ(symlink((dir / "step.json").c_str(), (dir / "graph.json").c_str()), 0);
  EXPECT_EQ(quenda::writeTarget(dir / "graph.json"), dir / "real/graph.json");
  quenda::AtomicFile file(dir / "graph.json");
  file.stream() << "new";
  file.commit();
  EXPECT_EQ(readFile(dir / "real/graph.json"), "new");
  struct stat info {};
  // lstat looks at the link itself. stat would follow it to the regular file and could not tell
  // whether the commit had replaced the link.
  ASSERT_EQ(lstat((dir / "graph.json").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"graph.json", "real", "step.json"}));
  EXPECT_EQ(listFolder(dir / "real"), std::vector<std::string>{"graph.json"});
}

TEST(AtomicFile, KeepsTheRightsOfTheFileItReplaces) {
  TempDir dir;
  // The mask belongs to the whole process, so it is fixed here and put back at the end. With 022 a
  // new file gets 0666 without 022, which is 0644, whatever the user's own mask is.
  const mode_t mask = umask(022);
  for (auto temporary : {quenda::AtomicFile::Temporary::Unnamed, quenda::AtomicFile::Temporary::Named}) {
    writeFile(dir / "old.json", "old");
    ASSERT_EQ(chmod((dir / "old.json").c_str(), 0640), 0);
    for (const char* name : {"old.json", "new.json"}) {
      quenda::AtomicFile file(dir / name, temporary);
      file.stream() << "graph";
      file.commit();
    }
    EXPECT_EQ(rightsOf(dir / "old.json"), 0640u);
    EXPECT_EQ(rightsOf(dir / "new.json"), 0644u);
    // Without this the second round would replace new.json rather than create it, and the rights
    // of a new file would be tested only once.
    std::remove((dir / "new.json").c_str());
  }
  umask(mask);
}

// Where a file system has no unnamed files, the hidden temporary goes on every path: a
// drop, a failed write, and a signal that ends the program.
TEST(AtomicFile, ANamedTemporaryNeverStays) {
  TempDir dir;
  const std::string path = dir / "graph.json";
  {
    quenda::AtomicFile file(path, quenda::AtomicFile::Temporary::Named);
    file.stream() << "half";
    const std::vector<std::string> names = listFolder(dir.path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_THAT(names[0], ::testing::StartsWith(".graph.json."));
  }
  EXPECT_THAT(listFolder(dir.path()), ::testing::IsEmpty());

  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // The signal ends a child process, so the test program lives on to look at the folder.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      quenda::AtomicFile file(path, quenda::AtomicFile::Temporary::Named);
      file.stream() << "half" << std::flush;
      std::raise(signal);
      // Reached only if the signal did not end the child. The parent then sees a normal exit and
      // the check of the status fails; _exit also keeps the child from running the exit handlers
      // it shares with the test program.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Removing the temporary must not turn the signal into a plain exit: the parent still has to
    // see the child end by that same signal.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
    EXPECT_THAT(listFolder(dir.path()), ::testing::IsEmpty()) << signal;
  }
}

}  // namespace
