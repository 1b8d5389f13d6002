// The parse context of a reading: the comment text waiting for the next
// entry, the warning line on standard output and the quote treatment.
#include <gtest/gtest.h>

#include "base.h"
#include "parsedbibfile.h"

// The pieces are joined with nothing between them: the newline in "% one\ntwo" is the first
// piece's own.
TEST(ParsedBibFile, CommentsRunTogetherUntilCleared) {
  ParsedBibFile context(nullptr, nullptr, Strict);
  EXPECT_EQ(context.currentComment(), "");
  context.addToCurrentComment("% one\n");
  context.addToCurrentComment("two");
  EXPECT_EQ(context.currentComment(), "% one\ntwo");
  context.clearCurrentComment();
  EXPECT_EQ(context.currentComment(), "");
  // Text added after a clear starts afresh, and taking it returns "x" and empties the context in
  // the same call.
  context.addToCurrentComment("x");
  EXPECT_EQ(context.takeCurrentComment(), "x");
  EXPECT_EQ(context.currentComment(), "");
}

TEST(ParsedBibFile, WarningLine) {
  ParsedBibFile context(nullptr, nullptr, Warning);
  testing::internal::CaptureStdout();
  context.issueWarning("multiple field title in k1 -> extra ignored", "refs.bib", 12);
  context.issueWarning("x", "", 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Warning--multiple field title in k1 -> extra ignored-- in refs.bib, line 12\n"
            "Warning--x-- in , line 0\n");
}

TEST(ParsedBibFile, QuoteCompliance) {
  EXPECT_EQ(Strict, 0);
  EXPECT_EQ(Warning, 1);
  EXPECT_EQ(Accept, 4);
  ParsedBibFile context(nullptr, nullptr, Strict);
  EXPECT_EQ(context.quoteCompliance(), Strict);
  // Under Strict the call ends in an exception, so the same context can go on to the next
  // treatment.
  EXPECT_THROW(context.escapedQuote("a.bib", 2, 7), jovbib::parsing_error);
  context.setQuoteCompliance(Warning);
  testing::internal::CaptureStdout();
  // The column, 7, does not appear in the warning, which gives only file and line.
  context.escapedQuote("a.bib", 2, 7);
  EXPECT_EQ(
      testing::internal::GetCapturedStdout(),
      "Warning--Strict BibTeX would not accept escaped double quotes in double quoted field values-- in a.bib, "
      "line 2\n");
  // Every value other than Strict and Warning accepts silently.
  for (int quiet : {2, 3, 4}) {
    // 2 and 3 are none of the three values checked above, hence the cast; 4 is Accept.
    context.setQuoteCompliance(static_cast<Compliance>(quiet));
    testing::internal::CaptureStdout();
    context.escapedQuote("a.bib", 2, 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}
