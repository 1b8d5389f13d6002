// The pieces of quenda below its commands: help documents rendered as text, and output
// files that appear whole or not at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AtomicFile.h"
#include "Commands.h"
#include "HelpText.h"
#include "Support.h"

namespace {

using namespace quenda::testing;

TEST(HelpText, RendersAParameterDocument) {
  const std::string document =
      "<!DOCTYPE html>\n<html><head><style type=\"text/css\">.body { font-family: sans-serif; }</style>"
      "<title>ignored</title></head>\n<body>\n<table border=\"0\" class=\"paramtable\">\n"
      "<tr><td><b>type</b></td><td class=\"b\">String Collection</td></tr>\n"
      "<tr><td><b>values</b></td><td class=\"b\">Authors <i>(authors only)</i><br>Both&nbsp;kinds "
      "<i>(authors &amp; publications)</i><br/>Publications &lt;only&gt; &#233;&#x2014;&bogus;</td></tr>\n"
      "</table>\n<p class=\"help\">The   type of\n nodes to create</p><!-- a comment -->\n</body></html>\n";
  EXPECT_EQ(quenda::htmlToText(document),
            "type: String Collection\n"
            "values: Authors (authors only)\n"
            "        Both kinds (authors & publications)\n"
            "        Publications <only> \xC3\xA9\xE2\x80\x94&bogus;\n"
            "\n"
            "The type of nodes to create\n");
}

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
    quenda::AtomicFile file(path);
    file.stream() << "half a graph";
    EXPECT_EQ(readFile(path), "old");
  }  // dropped: no commit
  EXPECT_EQ(readFile(path), "old");
  EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"graph.json"});

  quenda::AtomicFile file(path);
  file.stream() << "the whole graph";
  file.commit();
  EXPECT_EQ(readFile(path), "the whole graph");
  EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"graph.json"});
}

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

}  // namespace
