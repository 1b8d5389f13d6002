// Entries, fields and field handles: name folding, the three kinds of handle,
// reading values, appending through handles, iteration and deep copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "entry.h"

namespace {

using jovbib::ConstFieldHandle;
using jovbib::Entry;
using jovbib::FieldHandle;
using jovbib::ValuePart;

// Whether `h += p` compiles for a handle type: only FieldHandle may append.
template <class H, class = void>
struct CanAppend : std::false_type {};
// Selected when `h += p` is well formed for an lvalue handle, which is what declval<H&>() stands
// for. Otherwise substitution fails without an error and the primary template's false remains.
template <class H>
struct CanAppend<H, std::void_t<decltype(std::declval<H&>() += std::declval<ValuePart>())>> : std::true_type {
};

// The positive check keeps the negative one below it meaningful: a trait that failed for some
// unrelated reason would answer false for both types.
static_assert(CanAppend<FieldHandle>::value);
static_assert(!CanAppend<ConstFieldHandle>::value, "a handle from a const entry must not write");
// The numbers matter to callers that cast. The ValueParts test below builds its types from i % 4
// and compares them as int, so the four values have to stay 0 to 3.
static_assert(jovbib::Braced == 0 && jovbib::Quoted == 1 && jovbib::Number == 2 && jovbib::String == 3);

struct FoldCase {
  std::string name;
  std::string folded;
};

// Each FoldCase runs as a test of its own, so one wrong byte is reported without hiding the
// results of the other names.
class FoldName : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldName, FoldsOnlyAsciiCapitals) {
  const FoldCase& c = GetParam();
  EXPECT_EQ(jovbib::foldName(c.name), c.folded);

  // An entry files the field under the folded name and keeps the name as given.
  Entry e("article", "k", 1);
  // The field goes in under the spelling as given. The lookup by the folded name at the end must
  // then find this same field, which ties addField and hasField to the rule that foldName applies.
  e.addField(c.name, 4);
  // Asserted, not expected, because the next two lines dereference begin().
  ASSERT_EQ(e.fields().size(), 1u);
  EXPECT_EQ(e.fields().begin()->first, c.folded);
  EXPECT_EQ(e.fields().begin()->second.name(), c.name);
  EXPECT_TRUE(e.hasField(c.folded));
}

// The characters @ [ ` { sit directly beside the letter ranges in ASCII: '@' before 'A', '[' after
// 'Z', '`' before 'a', '{' after 'z'. A range test that is off by one would turn '@' into '`' or
// '[' into '{'. The empty name is a legal field name too and is filed under "".
INSTANTIATE_TEST_SUITE_P(Names, FoldName,
                         ::testing::Values(FoldCase{"Title", "title"}, FoldCase{"AUTHOR", "author"},
                                           FoldCase{"year", "year"}, FoldCase{"@[`{Z_9-AZaz", "@[`{z_9-azaz"},
                                           // Bytes above 127 (Latin-1 É, UTF-8 É) stay unchanged.
                                           FoldCase{"\xC9t\xC9", "\xC9t\xC9"},
                                           FoldCase{"\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\x89"},
                                           FoldCase{"", ""}));

TEST(Entry, ConstructionAndSortKey) {
  Entry e("InProceedings", "knuth84", 17);
  EXPECT_EQ(e.type(), "InProceedings");
  EXPECT_EQ(e.key(), "knuth84");
  EXPECT_EQ(e.line(), 17);
  // The sort key starts out as the entry key until setSortKey replaces it; the key itself is not
  // touched by that.
  EXPECT_EQ(e.sortKey(), "knuth84");
  EXPECT_EQ(e.comment(), "");
  EXPECT_TRUE(e.fields().empty());
  e.setSortKey("Knuth 1984");
  e.setComment("% seen at TUG\n");
  EXPECT_EQ(e.sortKey(), "Knuth 1984");
  EXPECT_EQ(e.key(), "knuth84");
  EXPECT_EQ(e.comment(), "% seen at TUG\n");

  const Entry d;
  EXPECT_EQ(d.type(), "");
  EXPECT_EQ(d.key(), "");
  EXPECT_EQ(d.sortKey(), "");
  EXPECT_TRUE(d.fields().empty());
  EXPECT_EQ(ValuePart().content(), "");
  // A line of -1 means that no source line is known. The same value appears below for a field
  // created by += through a missing handle.
  EXPECT_EQ(jovbib::Field().line(), -1);
}

TEST(Entry, RepeatedAddFieldKeepsTheFirstSpellingLineAndParts) {
  Entry e("article", "k", 1);
  e.addField("Title", 3) += ValuePart(jovbib::Braced, "First");
  FieldHandle again = e.addField("TITLE", 9);
  EXPECT_FALSE(again.isMissing());
  EXPECT_EQ(again.name(), "title");
  ASSERT_EQ(e.fields().size(), 1u);
  const jovbib::Field& f = e.fields().at("title");
  EXPECT_EQ(f.name(), "Title");
  EXPECT_EQ(f.line(), 3);
  EXPECT_EQ(again.value(), "First");
}

TEST(Entry, LookupIgnoresLetterCase) {
  Entry e("article", "k", 1);
  e.addField("Author", 2) += ValuePart(jovbib::Quoted, "D. Knuth");
  for (const char* name : {"AUTHOR", "Author", "author", "aUtHoR"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(e.hasField(name));
    FieldHandle h = e.field(name);
    EXPECT_FALSE(h.isMissing());
    // The two names differ on purpose: the handle reports the folded name under which the field is
    // filed, while the field reached through -> reports the spelling given to addField.
    EXPECT_EQ(h.name(), "author");
    EXPECT_EQ(h->name(), "Author");
    EXPECT_EQ(h.entry(), &e);
    EXPECT_EQ(h.value(), "D. Knuth");
  }
}

TEST(Entry, MissingFieldGivesAMissingHandle) {
  Entry e("article", "k", 1);
  e.addField("title", 2);
  FieldHandle h = e.field("Pages");
  EXPECT_TRUE(h.isMissing());
  EXPECT_EQ(h.name(), "Pages");  // as asked for, not folded
  EXPECT_EQ(h.value(), "");
  // A missing handle still converts to true, because it belongs to an entry and carries a name;
  // the null handle converts to false. Code that wants to know whether a field exists must
  // therefore ask isMissing() and not test the handle itself.
  EXPECT_TRUE(static_cast<bool>(h));
  EXPECT_EQ(h.entry(), &e);
  EXPECT_FALSE(e.hasField("pages"));
  h.clear();  // nothing to clear, and nothing created
  EXPECT_FALSE(e.hasField("pages"));
}

TEST(FieldHandle, ValueRunsThePartsTogetherAndThePlainEntryResolvesNoMacro) {
  Entry e("inproceedings", "k", 1);
  // Each << returns something that can be appended to again, so the parts end up in the order
  // written. The String part names a macro, and a plain Entry has no macro table, so value() skips
  // it: "Proc " + "" + "2004" gives "Proc 2004". The part itself is still stored, hence the count
  // of 3 below.
  e.addField("booktitle", 2) << ValuePart(jovbib::Quoted, "Proc ") << ValuePart(jovbib::String, "icse")
                             << ValuePart(jovbib::Number, "2004");
  // Outer blanks, inner braces and the backslash all come back unchanged; value() joins the
  // contents and does no cleaning.
  e.addField("title", 3) += ValuePart(jovbib::Braced, " The {\\TeX}book, {V}ol. {{A}} ");
  e.addField("note", 4);
  EXPECT_EQ(e.field("booktitle").value(), "Proc 2004");
  EXPECT_EQ(e.field("title").value(), " The {\\TeX}book, {V}ol. {{A}} ");
  EXPECT_EQ(e.field("note").value(), "");
  EXPECT_EQ(e.field("booktitle")->valueParts().size(), 3u);
}

TEST(FieldHandle, AppendingThroughAMissingHandleCreatesTheField) {
  Entry e("article", "k", 1);
  // The handle remembers the name as asked for. Once the first append has created the field, the
  // handle reports the folded "volume", and the field keeps "Volume" as its spelling.
  FieldHandle h = e.field("Volume");
  h.add(ValuePart(jovbib::Number, "12"), 12).add(ValuePart(jovbib::Braced, "b"), 40);
  EXPECT_FALSE(h.isMissing());
  EXPECT_EQ(h.name(), "volume");
  EXPECT_EQ(h.value(), "12b");
  FieldHandle found = e.field("volume");
  EXPECT_FALSE(found.isMissing());
  EXPECT_EQ(found->name(), "Volume");
  EXPECT_EQ(found->line(), 12);  // the second add found the field and left its line
  EXPECT_EQ(found->valueParts().size(), 2u);

  FieldHandle other = e.field("pages");
  // Appending with += carries no line number, so the field created here gets line -1.
  other += ValuePart(jovbib::Quoted, "1--10");
  EXPECT_EQ(e.field("pages")->line(), -1);
  EXPECT_EQ(e.field("pages").value(), "1--10");
}

TEST(FieldHandle, StaleMissingHandleAppendsToTheFieldMadeMeanwhile) {
  Entry e("article", "k", 1);
  // Taken while the entry has no such field, so the handle starts out missing and knows only the
  // name.
  FieldHandle stale = e.field("year");
  e.addField("YEAR", 5) += ValuePart(jovbib::Number, "19");
  stale.add(ValuePart(jovbib::Number, "84"), 77);
  ASSERT_EQ(e.fields().size(), 1u);
  EXPECT_EQ(e.field("year")->line(), 5);
  EXPECT_EQ(e.field("year")->name(), "YEAR");
  EXPECT_EQ(e.field("year").value(), "1984");
}

TEST(FieldHandle, ClearRemovesThePartsButKeepsTheField) {
  Entry e("article", "k", 1);
  FieldHandle h = e.addField("Note", 8);
  h << ValuePart(jovbib::Quoted, "a") << ValuePart(jovbib::Quoted, "b");
  // Clearing empties the list of parts but leaves the map element, so the field still exists with
  // its spelling and line and reads as an empty value.
  h.clear();
  EXPECT_TRUE(e.hasField("note"));
  EXPECT_EQ(e.field("note").value(), "");
  EXPECT_EQ(e.field("note")->name(), "Note");
  EXPECT_EQ(e.field("note")->line(), 8);
  EXPECT_TRUE(e.field("note")->valueParts().empty());
}

TEST(FieldHandle, AssignReplacesThePartsOnlyOnAFieldHandle) {
  Entry e("article", "k", 1);
  FieldHandle h = e.addField("Pages", 5);
  h << ValuePart(jovbib::Quoted, "old");
  // Replaces the whole list, where << would have added to it: the value is "12--15" and not
  // "old12--15". Name and line belong to the field and not to its parts, so they survive.
  h.assign({ValuePart(jovbib::Number, "12"), ValuePart(jovbib::Braced, "--15")});
  EXPECT_EQ(e.field("pages").value(), "12--15");
  EXPECT_EQ(e.field("pages")->valueParts().size(), 2u);
  EXPECT_EQ(e.field("pages")->name(), "Pages");
  EXPECT_EQ(e.field("pages")->line(), 5);

  FieldHandle missing = e.field("note");
  // Unlike +=, assign does not create a field through a missing handle; the call has no effect.
  missing.assign({ValuePart(jovbib::Quoted, "x")});
  EXPECT_FALSE(e.hasField("note"));
  FieldHandle null;
  null.assign({ValuePart(jovbib::Quoted, "x")});
  // Still only "Pages": neither the missing nor the null handle added anything.
  EXPECT_EQ(e.fields().size(), 1u);
}

TEST(FieldHandle, IterationVisitsFoldedNamesInOrderAndEndsOnTheNullHandle) {
  Entry e("article", "k", 1);
  e.addField("year", 1);
  e.addField("Author", 2);
  e.addField("title", 3);
  e.addField("titlepage", 4);  // a prefix sorts first
  std::vector<std::string> seen;
  FieldHandle h = e.firstField();
  // Starts at the first field and stops when ++ has moved past the last one, because the handle is
  // then null and converts to false. Fields come in the order of their folded names, not in the
  // order they were added.
  for (; h; ++h) seen.push_back(h.name());
  EXPECT_EQ(seen, (std::vector<std::string>{"author", "title", "titlepage", "year"}));
  // The loop leaves h as the null handle. It can still be asked for everything: the name is the
  // fixed text "{null}", the entry is nullptr, and isMissing() is false, since that describes a
  // name sought in an entry and not found.
  EXPECT_EQ(h.name(), "{null}");
  EXPECT_EQ(h.entry(), nullptr);
  EXPECT_FALSE(h.isMissing());
  EXPECT_EQ(h.value(), "");

  // next() advances as ++ does; the const entry iterates the same way.
  const Entry& c = e;
  ConstFieldHandle ch = c.firstField();
  // Moves from "author", the first in order, to "title".
  ch.next();
  EXPECT_EQ(ch.name(), "title");
  std::size_t n = 0;
  for (ConstFieldHandle i = c.firstField(); i; ++i) ++n;
  EXPECT_EQ(n, 4u);
}

TEST(FieldHandle, NullAndEmptyEntryHandles) {
  Entry e("misc", "k", 1);
  // With no fields the first handle is already null, so a loop written as in the iteration test
  // does not enter its body.
  EXPECT_FALSE(static_cast<bool>(e.firstField()));
  // The cast selects the const overload, which returns the other handle type and must behave the
  // same.
  EXPECT_FALSE(static_cast<bool>(static_cast<const Entry&>(e).firstField()));

  FieldHandle null;
  EXPECT_FALSE(static_cast<bool>(null));
  EXPECT_EQ(null.name(), "{null}");
  EXPECT_EQ(null.entry(), nullptr);
  null += ValuePart(jovbib::Quoted, "lost");  // nowhere to append: no effect, no crash
  null.clear();
  EXPECT_EQ(null.value(), "");
  // Advancing the null handle leaves it null, so an extra ++ past the end does no harm.
  EXPECT_FALSE(static_cast<bool>(++null));

  // Advancing a missing handle (not a field handle) ends at the null handle.
  FieldHandle missing = e.field("x");
  EXPECT_FALSE(static_cast<bool>(++missing));
}

TEST(Entry, LongestFieldName) {
  Entry e("article", "k", 1);
  const std::string& none = e.longestFieldName();
  EXPECT_EQ(none, "");
  // Comparing addresses shows that the empty result does not live inside the entry. The reference
  // therefore outlives the temporary Entry used here, and it may be held without keeping an entry
  // alive.
  EXPECT_EQ(&none, &Entry().longestFieldName());  // one shared empty string

  e.addField("Journal", 1);
  e.addField("ADDRESS", 2);
  e.addField("year", 3);
  // "journal" and "address" have 7 bytes each. "journal" was added first, but "address" comes
  // first in name order and wins, so a later name has to be strictly longer to replace it.
  EXPECT_EQ(e.longestFieldName(), "address");  // tie of 7 bytes: the first in order
  e.addField("howpublished", 4);
  EXPECT_EQ(e.longestFieldName(), "howpublished");
  // The result refers to the key stored in the field container and is not a copy, so it depends on
  // that field staying in the entry.
  EXPECT_EQ(&e.longestFieldName(), &e.fields().find("howpublished")->first);
}

TEST(Entry, CopiesAreDeepAndHandlesDoNotFollowThem) {
  Entry original("book", "k", 3);
  original.setComment("c");
  original.addField("Title", 4) += ValuePart(jovbib::Braced, "Old");
  // Taken before the copy is made, to show later on that it still belongs to the original.
  FieldHandle intoOriginal = original.field("title");

  Entry copy(original);
  EXPECT_EQ(copy.type(), "book");
  EXPECT_EQ(copy.key(), "k");
  EXPECT_EQ(copy.line(), 3);
  EXPECT_EQ(copy.comment(), "c");
  // The copied field has parts of its own. The copy then reads "Old" + " and new" while the
  // original still reads "Old".
  copy.field("title") += ValuePart(jovbib::Braced, " and new");
  copy.addField("year", 5);
  EXPECT_EQ(copy.field("title").value(), "Old and new");
  EXPECT_EQ(original.field("title").value(), "Old");
  EXPECT_FALSE(original.hasField("year"));
  EXPECT_EQ(intoOriginal.entry(), &original);

  Entry assigned;
  // Assignment is checked apart from copy construction. The clear on the next line would empty
  // this entry's title as well if the two shared their parts.
  assigned = copy;
  copy.field("title").clear();
  EXPECT_EQ(assigned.field("title").value(), "Old and new");
  EXPECT_EQ(assigned.field("title")->name(), "Title");
  EXPECT_TRUE(assigned.hasField("year"));
}

TEST(Entry, ConstEntryIsReadThroughConstHandles) {
  Entry e("article", "k", 1);
  e.addField("Title", 2) += ValuePart(jovbib::Quoted, "T");
  const Entry& c = e;
  ConstFieldHandle h = c.field("TITLE");
  EXPECT_FALSE(h.isMissing());
  EXPECT_EQ(h.value(), "T");
  EXPECT_EQ((*h).name(), "Title");
  EXPECT_TRUE(c.field("pages").isMissing());
  EXPECT_EQ(c.field("pages").name(), "pages");
  // A writable handle converts to a read-only one.
  ConstFieldHandle ro = e.field("title");
  EXPECT_EQ(ro.value(), "T");
}

}  // namespace

namespace {

// The pieces of `v` as (type, content) pairs, to compare with expectations.
std::vector<std::pair<int, std::string>> listed(const jovbib::ValueParts& v) {
  std::vector<std::pair<int, std::string>> out;
  for (const ValuePart& p : v) out.emplace_back(p.type(), p.content());
  return out;
}

}  // namespace

// Runs copy, move and both assignments at several sizes, including 0 and 1, since an empty or
// single-piece list may take a different path from one that has grown several times.
TEST(ValueParts, GrowsFromThePieceInPlaceAndCopiesAndMovesWhole) {
  // Long contents live on the heap, so that a piece copied or moved wrongly shows.
  const std::string tail(40, 'x');
  for (std::size_t n : {0u, 1u, 2u, 5u, 17u}) {
    jovbib::ValueParts v;
    std::vector<std::pair<int, std::string>> want;
    for (std::size_t i = 0; i < n; ++i) {
      // i % 4 runs through the four part types, so neighbouring pieces differ in type as well as
      // in their leading number, and a piece put in the wrong place shows.
      v.emplace_back(jovbib::ValuePartType(i % 4), std::to_string(i) + tail);
      want.emplace_back(int(i % 4), std::to_string(i) + tail);
    }
    ASSERT_EQ(listed(v), want) << n;
    const jovbib::ValueParts copy(v);
    EXPECT_EQ(copy, v);
    jovbib::ValueParts moved(std::move(v));
    EXPECT_EQ(listed(moved), want) << n;
    EXPECT_TRUE(v.empty());  // a moved-from vector is left empty
    // The target starts with a piece of its own, so the assignments also have to drop old
    // contents, not merely fill an empty list.
    jovbib::ValueParts assigned{ValuePart(jovbib::String, "old")};
    assigned = copy;
    EXPECT_EQ(assigned, copy);
    assigned = std::move(moved);
    EXPECT_EQ(listed(assigned), want);
    assigned.clear();
    EXPECT_TRUE(assigned.empty());
    // A cleared list has to remain usable, and the new piece must be the only one in it.
    assigned.push_back(ValuePart(jovbib::Number, "7"));
    EXPECT_EQ(listed(assigned), (std::vector<std::pair<int, std::string>>{{jovbib::Number, "7"}}));
  }
}

TEST(ValueParts, AppendingOneOfItsOwnPiecesWhileGrowing) {
  jovbib::ValueParts v{ValuePart(jovbib::Quoted, std::string(30, 'q'))};
  // v[0] is a reference into the list's own storage. When push_back has to move to a larger array,
  // it must copy the argument before the old array is released, or it would read a destroyed
  // piece.
  for (int i = 0; i < 6; ++i) v.push_back(v[0]);  // the array moves under the argument at 1 and 4
  ASSERT_EQ(v.size(), 7u);
  for (const ValuePart& p : v) EXPECT_EQ(p, ValuePart(jovbib::Quoted, std::string(30, 'q')));
}

TEST(Entry, ManyFieldsInAnyOrderStayOrderedAndHandlesFollowThem) {
  // Past a few dozen fields an entry keeps them in a tree: order, lookup and
  // handles taken before many additions hold on both sides of the change.
  Entry e("misc", "k", 1);
  std::vector<std::string> names;
  // 7919 shares no factor with 300, so the products modulo 300 hit each number from 0 to 299 once:
  // f0, f119, f238, f57 and so on. The names are distinct and arrive out of order.
  for (int i = 0; i < 300; ++i) names.push_back("f" + std::to_string((i * 7919) % 300));
  FieldHandle first = e.addField(names[0], 1);
  first += ValuePart(jovbib::Braced, "first");
  FieldHandle missing = e.field("zz-missing");
  // Collects the handles for i from 1 to 19, taken while the entry is small, to be read again once
  // it holds 300 fields.
  std::vector<FieldHandle> early;
  for (std::size_t i = 1; i < names.size(); ++i) {
    FieldHandle h = e.addField(names[i], static_cast<std::int32_t>(i + 1));
    h += ValuePart(jovbib::Braced, names[i]);
    if (i < 20) early.push_back(h);
    // Checked after every addition, with the index in the message, so a handle that breaks when
    // the storage changes is pinned to the addition that broke it.
    EXPECT_EQ(first.value(), "first") << i;
  }
  ASSERT_EQ(e.fields().size(), 300u);
  EXPECT_TRUE(std::is_sorted(e.fields().begin(), e.fields().end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));
  // Each field was given its own name as its value, and these names hold no capitals to fold. A
  // handle that slid to a neighbouring field would show two different texts.
  for (const FieldHandle& h : early) EXPECT_EQ(h.value(), h.name());
  EXPECT_EQ(first->line(), 1);
  // The handle dates from when the entry held one field. The append must look up the name in the
  // storage as it is now, and it creates field number 301.
  missing += ValuePart(jovbib::Number, "1");
  EXPECT_EQ(e.fields().size(), 301u);
  EXPECT_EQ(e.fields().at("zz-missing").valueParts().size(), 1u);
  std::size_t visited = 0;
  std::string previous;
  for (ConstFieldHandle h = std::as_const(e).firstField(); h; ++h, ++visited) {
    // Strictly less, so a field visited twice fails as well as one out of order. The empty start
    // value is less than the first name.
    EXPECT_LT(previous, h.name());
    previous = h.name();
  }
  EXPECT_EQ(visited, 301u);
  const Entry copy(e);
  ASSERT_EQ(copy.fields().size(), e.fields().size());
  // This form of std::equal takes no end for the second range, so it relies on the equal sizes
  // asserted just before.
  EXPECT_TRUE(std::equal(copy.fields().begin(), copy.fields().end(), e.fields().begin(),
                         [](const auto& a, const auto& b) {
                           return a.first == b.first && a.second.valueParts() == b.second.valueParts();
                         }));
  EXPECT_EQ(e.fields().find("nothing"), e.fields().end());
  EXPECT_THROW(e.fields().at("nothing"), std::out_of_range);
}

TEST(Entry, ShrinkToFitKeepsFieldsAndHandles) {
  Entry e("misc", "k", 1);
  FieldHandle b = e.addField("b", 2);
  // b is held across both an insertion in front of it and the shrink, either of which may move the
  // stored fields.
  b += ValuePart(jovbib::Braced, "2");
  e.addField("a", 1) += ValuePart(jovbib::Braced, "1");
  e.shrinkToFit();
  EXPECT_EQ(b.value(), "2");
  e.addField("c", 3) += ValuePart(jovbib::Braced, "3");  // grows again after shrinking
  EXPECT_EQ(e.field("a").value() + b.value() + e.field("c").value(), "123");
}
