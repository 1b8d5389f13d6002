// The import's table of entry and author keys: a key keeps the number it was first given,
// however the table grows, and keys that differ in any byte (or only in length) stay apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KeyTable.h"

namespace {

using bibteximport::KeyTable;

TEST(KeyTable, AKeyKeepsItsFirstNumber) {
  KeyTable table;
  auto [first, isNew] = table.tryEmplace("smith2020", 7);
  EXPECT_TRUE(isNew);
  EXPECT_EQ(first, 7u);
  first = 9;  // the reference is the stored number
  auto [again, againNew] = table.tryEmplace("smith2020", 1);
  EXPECT_FALSE(againNew);
  EXPECT_EQ(again, 9u);
  std::uint32_t value = 0;
  EXPECT_TRUE(table.find("smith2020", value));
  EXPECT_EQ(value, 9u);
  EXPECT_FALSE(table.find("smith202", value));
  EXPECT_EQ(table.size(), 1u);
}

// Keys that a careless table would merge: prefixes, the empty key, embedded zero bytes,
// case, keys on either side of the length kept in a slot, long keys that differ only
// past the prefix kept in the slot, and keys longer than the blocks the rest is kept in.
TEST(KeyTable, KeysThatDifferInAnyByteStayApart) {
  const std::string twenty(20, 'x');
  const std::vector<std::string> keys = {"",
                                         "a",
                                         "ab",
                                         std::string("a\0b", 3),
                                         std::string("a\0c", 3),
                                         "A",
                                         "ab ",
                                         "abc",
                                         twenty,
                                         twenty + "y",
                                         twenty + "z",
                                         twenty + twenty + "y",
                                         std::string(12, 'p') + std::string(30, '\0'),
                                         std::string(12, 'p') + std::string(29, '\0') + "q",
                                         std::string(3u << 20, 'k'),
                                         std::string((3u << 20) + 1, 'k')};
  KeyTable table;
  for (std::uint32_t i = 0; i < keys.size(); ++i) EXPECT_TRUE(table.tryEmplace(keys[i], i).second) << i;
  for (std::uint32_t i = 0; i < keys.size(); ++i) {
    std::uint32_t value = 99;
    EXPECT_TRUE(table.find(keys[i], value)) << i;
    EXPECT_EQ(value, i);
  }
  EXPECT_EQ(table.size(), keys.size());
}

// Enough keys to grow the slots many times and fill several blocks; then the table is
// emptied and filled again. Every key is visited once.
TEST(KeyTable, EveryKeySurvivesGrowthAndClear) {
  KeyTable table;
  for (int round = 0; round < 2; ++round) {
    const int count = 200000;
    for (int i = 0; i < count; ++i) {
      const std::string key = "key-" + std::to_string(i) + "-c" + std::to_string(round);
      ASSERT_TRUE(table.tryEmplace(key, static_cast<std::uint32_t>(i)).second) << key;
    }
    EXPECT_EQ(table.size(), static_cast<std::size_t>(count));
    std::vector<int> visits(count, 0);
    table.forEach([&](std::uint32_t value) { ++visits.at(value); });
    EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), count);
    for (int i = 0; i < count; i += 997) {
      std::uint32_t value = 0;
      ASSERT_TRUE(table.find("key-" + std::to_string(i) + "-c" + std::to_string(round), value));
      EXPECT_EQ(value, static_cast<std::uint32_t>(i));
      EXPECT_FALSE(table.tryEmplace("key-" + std::to_string(i) + "-c" + std::to_string(round), 0).second);
    }
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    std::uint32_t value = 0;
    EXPECT_FALSE(table.find("key-0-c" + std::to_string(round), value));
  }
}

}  // namespace
