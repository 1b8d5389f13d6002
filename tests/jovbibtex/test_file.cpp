// The bibliography of one file: preamble pieces, @string macros and their text,
// entries copied in and bound to the file, and the stability of stored entries.
#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "file.h"

namespace {

using jovbib::Entry;
using jovbib::File;
using jovbib::FileEntry;
using jovbib::ValuePart;

// Pins the numeric values of the quote modes, so that reordering the enumerators fails to compile.
static_assert(File::StrictQuote == 0 && File::WarnQuote == 1 && File::AcceptQuote == 2);
// Only copying is ruled out. Moving works and rebinds the entries, as
// MoveRebindsTheEntriesAndKeepsPointers checks.
static_assert(!std::is_copy_constructible_v<File> && !std::is_copy_assignable_v<File>,
              "a copied File's entries would resolve macros through the original");

ValuePart quoted(const char* s) { return ValuePart(jovbib::Quoted, s); }
// The content of a String part is the name of a macro and not text; a stored entry looks it up
// when its value is read.
ValuePart macro(const char* s) { return ValuePart(jovbib::String, s); }

// A file with the macros of a typical header: months and a proceedings title.
class MacroFile : public ::testing::Test {
 protected:
  // Runs before each test on a fresh fixture object, so a redefinition made in one test is not
  // seen by the next.
  void SetUp() override {
    const std::vector<ValuePart> jan{quoted("January")};
    f.defineString("jan", jan.begin(), jan.end());
    // The inner macro "se" is left undefined in this file. Its name therefore shows up as plain
    // letters wherever the text of ICSE is used.
    const std::vector<ValuePart> icse{quoted("Int. Conf. on "), macro("se"), quoted(" (ICSE)")};
    f.defineString("ICSE", icse.begin(), icse.end());
  }
  File f;
};

TEST_F(MacroFile, StringTextRunsTheContentsTogetherWithoutResolvingInnerMacros) {
  EXPECT_EQ(f.stringText("jan"), "January");
  // The pieces are "Int. Conf. on ", "se" and " (ICSE)". The middle one contributes its name,
  // because expansion goes one level deep and no further.
  EXPECT_EQ(f.stringText("ICSE"), "Int. Conf. on se (ICSE)");
  EXPECT_EQ(f.strings().size(), 2u);
}

TEST_F(MacroFile, LookupIsExactAndTheRangeErrorCarriesTheName) {
  // With true as second argument an unknown name gives an empty text; without it the lookup
  // throws. defineString stored the names exactly as written, so "Jan" and "icse" are both
  // unknown.
  EXPECT_EQ(f.stringText("Jan", true), "");
  EXPECT_EQ(f.stringText("icse", true), "");
  // Written out as try and catch because the message is checked too: what() must be the bare name
  // that was looked up.
  try {
    (void)f.stringText("Jan");
    FAIL() << "no range error";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Jan");
  }
  EXPECT_THROW((void)f.stringText("", false), std::out_of_range);
}

TEST_F(MacroFile, RedefinitionWinsAlsoForEntriesAddedBefore) {
  Entry e("inproceedings", "k", 1);
  e.addField("booktitle", 2) << quoted("Proc. ") << macro("ICSE") << ValuePart(jovbib::Number, "2004");
  e.addField("month", 3) += macro("jan");
  // The entry is stored with its macro names intact. Reading "booktitle" then joins "Proc. ", the
  // text of ICSE and "2004".
  const FileEntry* stored = f.addEntry(e);
  EXPECT_EQ(stored->field("booktitle").value(), "Proc. Int. Conf. on se (ICSE)2004");
  EXPECT_EQ(stored->field("month").value(), "January");
  // The plain entry resolves nothing.
  EXPECT_EQ(e.field("booktitle").value(), "Proc. 2004");

  std::list<ValuePart> redefined{quoted("ICSE"), quoted("'04")};  // the command parser's list of parts
  // Replaces the definition and does not add to it: the size below is 2 and not 3 + 2. Since a
  // value is put together on each read, the stored entry shows the new text at once.
  f.defineString("ICSE", redefined.begin(), redefined.end());
  EXPECT_EQ(f.strings().at("ICSE").size(), 2u);
  EXPECT_EQ(stored->field("booktitle").value(), "Proc. ICSE'042004");

  // An empty definition is a defined macro that reads as nothing.
  f.defineString("jan", redefined.end(), redefined.end());
  EXPECT_EQ(f.stringText("jan"), "");
  EXPECT_EQ(stored->field("month").value(), "");
}

TEST_F(MacroFile, UndefinedMacroInAValueReadsAsNothing) {
  Entry e("article", "k", 1);
  e.addField("journal", 2) << quoted("J. ") << macro("tocs") << quoted(".");
  // Reading a field value is lenient where stringText by default is not: the unknown "tocs" adds
  // nothing, leaving "J. " + "." and no exception.
  EXPECT_EQ(f.addEntry(e)->field("journal").value(), "J. .");
}

// A single-pass range: each word of a stream read as one Quoted part.
class QuotedWords {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = ValuePart;
  using difference_type = std::ptrdiff_t;
  using pointer = const ValuePart*;
  using reference = ValuePart;
  // A default stream iterator is the end-of-stream value, so a default QuotedWords serves as the
  // end of the range.
  QuotedWords() = default;
  // The standard stream iterator reads its first word on construction, so the stream must hold its
  // text before this object is made.
  explicit QuotedWords(std::istream& in) : words_(in) {}
  ValuePart operator*() const { return quoted(words_->c_str()); }
  // Reads the next word from the stream, and the previous one is gone. Only the prefix form
  // exists, so code that takes this range has to manage with ++it, dereferencing and comparison.
  QuotedWords& operator++() {
    ++words_;
    return *this;
  }
  bool operator!=(const QuotedWords& o) const { return words_ != o.words_; }
  bool operator==(const QuotedWords& o) const { return words_ == o.words_; }

 private:
  std::istream_iterator<std::string> words_;
};

TEST(File, DefineStringTakesAnyInputRange) {
  File f;
  const ValuePart arr[] = {quoted("x"), macro("y"), quoted("z")};
  // Plain pointers serve as iterators here, and the String part in the middle again reads as its
  // name, giving "xyz".
  f.defineString("m", std::begin(arr), std::end(arr));
  EXPECT_EQ(f.stringText("m"), "xyz");
  std::istringstream in("a b c");
  // The range can be walked only once. Measuring its length before copying would use up the stream
  // and leave nothing to store.
  f.defineString("n", QuotedWords(in), QuotedWords());
  EXPECT_EQ(f.strings().at("n"), (std::vector<ValuePart>{quoted("a"), quoted("b"), quoted("c")}));
}

TEST(File, AddToStringFoldsTheNameAndAppends) {
  File f;
  // This function folds the name, unlike defineString, so both calls reach the macro "jan": "Janu"
  // + "ary" reads "January".
  f.addToString("JAN", quoted("Janu")).addToString("jan", quoted("ary"));
  ASSERT_EQ(f.strings().size(), 1u);
  EXPECT_EQ(f.strings().begin()->first, "jan");
  EXPECT_EQ(f.stringText("jan"), "January");
  // The lookup does not fold, so the macro is found only as "jan", even though it was first added
  // as "JAN".
  EXPECT_EQ(f.stringText("JAN", true), "");
  f.clearStrings();
  EXPECT_TRUE(f.strings().empty());
}

TEST(File, PreambleComponentsAndText) {
  File f;
  EXPECT_EQ(f.preamble(), "");
  f.addToPreamble(quoted("\\def\\a{A}"), false);  // no component yet: one is made
  f.addToPreamble(quoted("\\def\\b{B}"), false);
  // true opens a new component, while false adds to the last one. The result is two components,
  // the first with two parts and the second with one.
  f.addToPreamble(macro("defs"), true);
  ASSERT_EQ(f.preambleComponents().size(), 2u);
  EXPECT_EQ(f.preambleComponents()[0].size(), 2u);
  EXPECT_EQ(f.preambleComponents()[1], std::vector<ValuePart>{macro("defs")});
  EXPECT_EQ(f.preamble(), "\\def\\a{A}\\def\\b{B}defs");  // the macro name, unresolved
  f.clearPreamble();
  EXPECT_TRUE(f.preambleComponents().empty());
  EXPECT_EQ(f.preamble(), "");
}

TEST(File, EntriesAreCopiedBoundAndKeptInOrderWithDuplicates) {
  File f;
  Entry e("article", "dup", 3);
  e.setComment("% first\n");
  e.setSortKey("s");
  e.addField("Title", 4) += quoted("One");
  // The entry is copied at this moment. The changes made to e on the next two lines must not reach
  // the stored one, whose title and comment are compared below.
  FileEntry* first = f.addEntry(e);
  e.field("title") += quoted(" changed");
  e.setComment("");
  // The same key "dup" again: addEntry neither rejects nor merges duplicates, and it keeps them in
  // the order added.
  f.addEntry(Entry("book", "dup", 9));

  ASSERT_EQ(f.entries().size(), 2u);
  const FileEntry& stored = f.entries()[0];
  // The returned pointer refers to the stored entry itself and not to another copy.
  EXPECT_EQ(&stored, first);
  EXPECT_EQ(stored.file(), &f);
  EXPECT_EQ(stored.type(), "article");
  EXPECT_EQ(stored.key(), "dup");
  EXPECT_EQ(stored.line(), 3);
  EXPECT_EQ(stored.sortKey(), "s");
  EXPECT_EQ(stored.comment(), "% first\n");
  EXPECT_EQ(stored.field("title").value(), "One");
  EXPECT_EQ(stored.field("title")->name(), "Title");
  EXPECT_EQ(f.entries()[1].type(), "book");
  EXPECT_EQ(f.entries()[1].key(), "dup");

  f.clearEntries();
  EXPECT_TRUE(f.entries().empty());
}

TEST(File, PointerFromAddEntryStaysValidAcrossManyMore) {
  File f;
  FileEntry* first = f.addEntry(Entry("article", "first", 1));
  // Also held across the additions: the handle refers into the entry, so it stays good only if the
  // entry does not move.
  jovbib::FieldHandle title = first->addField("title", 2);
  // Enough additions to force many regrowths in a container that moves its elements; the first
  // entry must keep its address through all of them.
  for (int i = 0; i < 20000; ++i) f.addEntry(Entry("misc", "k" + std::to_string(i), i + 3));
  // The command parser goes on filling the entry through the pointer it kept.
  first->field("author") += quoted("A. Author");
  title += quoted("Still here");
  EXPECT_EQ(&f.entries().front(), first);
  EXPECT_EQ(f.entries().front().field("author").value(), "A. Author");
  EXPECT_EQ(f.entries().front().field("title").value(), "Still here");
  EXPECT_EQ(f.entries().size(), 20001u);
  EXPECT_EQ(f.entries().back().key(), "k19999");
}

TEST(File, EntryOfAnotherFileIsReboundOnAdd) {
  File a, b;
  a.addToString("m", quoted("from a"));
  b.addToString("m", quoted("from b"));
  Entry e("misc", "k", 1);
  e.addField("note", 2) += macro("m");
  const FileEntry* inA = a.addEntry(e);
  // The argument is already bound to a. The stored copy must point at b, or its macro "m" would
  // read as "from a".
  const FileEntry* inB = b.addEntry(*inA);
  EXPECT_EQ(inA->field("note").value(), "from a");
  EXPECT_EQ(inB->field("note").value(), "from b");
  EXPECT_EQ(inB->file(), &b);

  // A copy of a FileEntry keeps its binding; a default one has none.
  const FileEntry copy(*inA);
  EXPECT_EQ(copy.file(), &a);
  EXPECT_EQ(copy.field("note").value(), "from a");
  // With no file behind it there is no macro table to ask, so a macro reads as nothing, just as in
  // a plain Entry.
  FileEntry unbound;
  EXPECT_EQ(unbound.file(), nullptr);
  unbound.addField("note") += macro("m");
  EXPECT_EQ(unbound.field("note").value(), "");
}

TEST(File, MoveRebindsTheEntriesAndKeepsPointers) {
  File a;
  a.addToString("m", quoted("text"));
  a.setComment("tail");
  Entry e("misc", "k", 1);
  e.addField("note", 2) += macro("m");
  // Held through both moves below: the stored entries have to change owner without changing
  // address.
  FileEntry* kept = a.addEntry(e);
  a.addToPreamble(quoted("p"), true);

  // Each stored entry points back at its file. The move must redirect those pointers to b,
  // otherwise the next lookup of "m" would go to the emptied a.
  File b(std::move(a));
  EXPECT_EQ(&b.entries().front(), kept);
  EXPECT_EQ(kept->file(), &b);
  // Changes the macro after the move, so the longer text can come only from b's table: "text" + "
  // more".
  b.addToString("m", quoted(" more"));
  EXPECT_EQ(kept->field("note").value(), "text more");
  EXPECT_EQ(b.comment(), "tail");
  EXPECT_EQ(b.preamble(), "p");

  File c;
  // Move assignment has to rebind the entries just as the move constructor does, here for the
  // second time on the same entry.
  c = std::move(b);
  EXPECT_EQ(kept->file(), &c);
  EXPECT_EQ(kept->field("note").value(), "text more");
  EXPECT_TRUE(b.entries().empty());  // NOLINT(bugprone-use-after-move): left empty by contract
  EXPECT_TRUE(b.strings().empty());
}

}  // namespace
