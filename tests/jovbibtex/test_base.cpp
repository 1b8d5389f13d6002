// The parse error: what a caller can rely on from each of its two forms.
#include <gtest/gtest.h>

#include "base.h"

// An error made from a message alone knows no place: isInline() tells this to the caller, and the
// zero line and column and the empty file name are not a position.
TEST(ParsingError, MessageOnlyIsInline) {
  const jovbib::parsing_error e("more than 2 comas in name");
  EXPECT_TRUE(e.isInline());
  EXPECT_EQ(e.line(), 0u);
  EXPECT_EQ(e.column(), 0u);
  EXPECT_EQ(e.fileName(), "");
  EXPECT_STREQ(e.what(), "more than 2 comas in name");
}

TEST(ParsingError, CopyKeepsPosition) {
  const jovbib::parsing_error e("refs.bib", "unexpected token: =", 3, 17);
  const jovbib::parsing_error copy(e);  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_FALSE(copy.isInline());
  EXPECT_EQ(copy.fileName(), "refs.bib");
  EXPECT_EQ(copy.line(), 3u);
  EXPECT_EQ(copy.column(), 17u);
  EXPECT_STREQ(copy.what(), "unexpected token: =");
}

// Callers may catch the standard base class and still get the message.
TEST(ParsingError, IsARuntimeError) {
  try {
    throw jovbib::parsing_error("x");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "x");
  }
}
