/*
 * Pins down how CInterfaces holds its records: in the order they were added, at positions that
 * count from 1, and shared with the caller instead of copied. Add takes the caller's pointer
 * variable and leaves it null, so the tests keep a second pointer to compare with afterwards.
 * Failed lookups and removals must throw std::out_of_range, and use counts show when the
 * collection has let a record go.
 */
#include "stats/c_interfaces.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tidewatch::stats {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::shared_ptr<CInterface> Named(const std::u16string& name) {
  auto record = std::make_shared<CInterface>();
  record->SetInterfaceName(name);
  return record;
}

// Collects raw pointers, so that the order can be compared by identity without adding owners that
// would disturb a use count.
std::vector<CInterface*> Iterated(const CInterfaces& collection) {
  std::vector<CInterface*> seen;
  for (const auto& record : collection) {
    seen.push_back(record.get());
  }
  return seen;
}

// Gives the text of the error so that tests can match it. Only std::out_of_range is caught; an
// exception of another type would fail the calling test.
std::string ItemError(const CInterfaces& collection, const CInterfaces::IndexKey& key) {
  try {
    collection.Item(key);
  } catch (const std::out_of_range& error) {
    return error.what();
  }
  return "no error";
}

class CInterfacesAbcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto* record : {&a, &b, &c}) {
      // Add empties the variable it is given, so it gets a copy; passing *record itself would
      // leave a, b and c null. After this each record has two owners, the fixture and the
      // collection.
      auto variable = *record;
      collection.Add(variable);
    }
  }

  std::shared_ptr<CInterface> a = Named(u"A");
  std::shared_ptr<CInterface> b = Named(u"B");
  std::shared_ptr<CInterface> c = Named(u"C");
  CInterfaces collection;
};

TEST(CInterfacesTest, EmptyCollectionHasNoItems) {
  const CInterfaces collection;
  EXPECT_EQ(collection.Count(), 0);
  EXPECT_TRUE(Iterated(collection).empty());
  EXPECT_THROW(collection.Item(1), std::out_of_range);
  EXPECT_THAT(ItemError(collection, 1), HasSubstr("empty"));
}

TEST(CInterfacesTest, AddReturnsTheRecordAndEmptiesTheCallersVariable) {
  CInterfaces collection;
  // Keeps its own hold on the record, because `variable` is null after Add and could no longer
  // serve for the comparison.
  const auto a = Named(u"A");
  auto variable = a;

  const auto returned = collection.Add(variable);

  EXPECT_EQ(returned, a);
  EXPECT_EQ(variable, nullptr);
  EXPECT_EQ(collection.Count(), 1);
  EXPECT_EQ(collection.Item(1), a);  // shared, not copied
}

TEST_F(CInterfacesAbcTest, PositionsCountFromOneInAddOrder) {
  EXPECT_EQ(collection.Count(), 3);
  EXPECT_EQ(collection.Item(1), a);
  EXPECT_EQ(collection.Item(2), b);
  EXPECT_EQ(collection[3], c);
  EXPECT_THAT(Iterated(collection), ElementsAre(a.get(), b.get(), c.get()));
}

TEST_F(CInterfacesAbcTest, PositionsOutsideTheCollectionAndKeysFail) {
  // Positions just below and just above 1 to 3, a negative one, and texts. u"A" is the name of the
  // first record, which shows that a name does not work as a key.
  const std::vector<CInterfaces::IndexKey> findsNothing = {0, 4, -1, std::u16string(u"A"),
                                                           std::u16string()};
  for (const auto& key : findsNothing) {
    EXPECT_THROW(collection.Item(key), std::out_of_range);
  }
  EXPECT_EQ(ItemError(collection, 4), "CInterfaces::Item: position 4 is outside 1 to 3");
  EXPECT_THAT(ItemError(collection, std::u16string(u"A")), HasSubstr("no keys"));
}

TEST_F(CInterfacesAbcTest, RemoveClosesTheGapAndKeepsTheOrder) {
  // The records behind the removed one move up by one: b goes from position 2 to 1 and c from 3 to
  // 2.
  collection.Remove(1);
  EXPECT_EQ(collection.Count(), 2);
  EXPECT_EQ(collection.Item(1), b);
  EXPECT_EQ(collection.Item(2), c);
  EXPECT_EQ(a.use_count(), 1);  // the collection let go of it
}

TEST_F(CInterfacesAbcTest, RemoveOfNothingFailsAndChangesNothing) {
  // Position 4 is one past the last record, and u"B" is a name in the collection but not a key.
  EXPECT_THROW(collection.Remove(4), std::out_of_range);
  EXPECT_THROW(collection.Remove(std::u16string(u"B")), std::out_of_range);
  EXPECT_EQ(collection.Count(), 3);
}

TEST(CInterfacesTest, RecordsOutliveTheCollection) {
  std::shared_ptr<CInterface> kept;
  {
    CInterfaces collection;
    auto variable = Named(u"survivor");
    collection.Add(variable);
    kept = collection.Item(1);
  }
  // Add emptied `variable` and the collection is destroyed at the end of the block, so `kept` must
  // be the only owner left.
  EXPECT_EQ(kept.use_count(), 1);
  EXPECT_EQ(kept->InterfaceName(), u"survivor");
}

}  // namespace
}  // namespace tidewatch::stats
