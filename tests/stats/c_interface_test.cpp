/*
 * Checks that a CInterface record hands back exactly what its setters were given, for integers,
 * texts and a date held as a double. Two tables pair each integer or text property's getter with
 * its setter through member pointers, so most tests are loops over a table, and a new property is
 * covered by them once it has an entry. The later tests turn to texts alone: their length with
 * NULs, reuse of one record, independence from the caller's strings, and the description and name
 * set in varying orders.
 */
#include "stats/c_interface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace tidewatch::stats {
namespace {

// One row of the integer table. The getter pointer is to a const method, so a row also works on a
// const record; the name serves only to say in a failure message which property broke.
struct IntegerProperty {
  const char* name;
  int32_t (CInterface::*get)() const;
  void (CInterface::*set)(int32_t);
};

// Builds a row from the getter's name alone: the name is turned into the message text and pasted
// after Set to find the setter. A property whose setter is not named that way does not compile
// here.
#define TIDEWATCH_INTEGER_PROPERTY(name)             \
  IntegerProperty {                                  \
    #name, &CInterface::name, &CInterface::Set##name \
  }

// The order carries no meaning of its own, but EachPropertyKeepsItsOwnValue derives each value
// from the position in this list.
const std::vector<IntegerProperty> kIntegerProperties = {
    TIDEWATCH_INTEGER_PROPERTY(OutputQueueLength),
    TIDEWATCH_INTEGER_PROPERTY(OutgoingErrors),
    TIDEWATCH_INTEGER_PROPERTY(DiscardedOutgoingPackets),
    TIDEWATCH_INTEGER_PROPERTY(NonunicastPacketsSent),
    TIDEWATCH_INTEGER_PROPERTY(UnicastPacketsSent),
    TIDEWATCH_INTEGER_PROPERTY(OctetsSent),
    TIDEWATCH_INTEGER_PROPERTY(UnknownProtocolPackets),
    TIDEWATCH_INTEGER_PROPERTY(IncomingErrors),
    TIDEWATCH_INTEGER_PROPERTY(DiscardedIncomingPackets),
    TIDEWATCH_INTEGER_PROPERTY(NonunicastPacketsReceived),
    TIDEWATCH_INTEGER_PROPERTY(MaximumTransmissionUnit),
    TIDEWATCH_INTEGER_PROPERTY(UnicastPacketsReceived),
    TIDEWATCH_INTEGER_PROPERTY(OctetsReceived),
    TIDEWATCH_INTEGER_PROPERTY(OperationalStatus),
    TIDEWATCH_INTEGER_PROPERTY(AdminStatus),
    TIDEWATCH_INTEGER_PROPERTY(Speed),
    TIDEWATCH_INTEGER_PROPERTY(InterfaceType),
    TIDEWATCH_INTEGER_PROPERTY(InterfaceIndex),
};

struct TextProperty {
  const char* name;
  std::u16string (CInterface::*get)() const;
  void (CInterface::*set)(std::u16string_view);
};

#define TIDEWATCH_TEXT_PROPERTY(name)                \
  TextProperty {                                     \
    #name, &CInterface::name, &CInterface::Set##name \
  }

const std::vector<TextProperty> kTextProperties = {
    TIDEWATCH_TEXT_PROPERTY(InterfaceDescription),
    TIDEWATCH_TEXT_PROPERTY(AdapterAddress),
    TIDEWATCH_TEXT_PROPERTY(InterfaceName),
};

TEST(CInterfaceTest, NewRecordHoldsEmptyTextsZerosAndTheZeroDate) {
  const CInterface record;
  // Guards the table itself: the loops cannot notice a row that was dropped, so this number has to
  // change together with the list.
  EXPECT_EQ(kIntegerProperties.size(), 18u);
  for (const auto& property : kIntegerProperties) {
    EXPECT_EQ((record.*property.get)(), 0) << property.name;
  }
  for (const auto& property : kTextProperties) {
    EXPECT_EQ((record.*property.get)(), u"") << property.name;
  }
  EXPECT_EQ(record.LastChange(), 0.0);
}

// Every property gets a value of its own, so a getter wired to the wrong field shows up.
TEST(CInterfaceTest, EachPropertyKeepsItsOwnValue) {
  CInterface record;
  // All setters run before any getter is read. The integers become 1000 to 1017 and the texts a, b
  // and c, so if two properties shared a field, the earlier one would read back the later one's
  // value.
  for (size_t i = 0; i < kIntegerProperties.size(); ++i) {
    (record.*kIntegerProperties[i].set)(static_cast<int32_t>(1000 + i));
  }
  for (size_t i = 0; i < kTextProperties.size(); ++i) {
    (record.*kTextProperties[i].set)(std::u16string(1, static_cast<char16_t>(u'a' + i)));
  }
  record.SetLastChange(45000.25);

  for (size_t i = 0; i < kIntegerProperties.size(); ++i) {
    EXPECT_EQ((record.*kIntegerProperties[i].get)(), static_cast<int32_t>(1000 + i))
        << kIntegerProperties[i].name;
  }
  for (size_t i = 0; i < kTextProperties.size(); ++i) {
    EXPECT_EQ((record.*kTextProperties[i].get)(),
              std::u16string(1, static_cast<char16_t>(u'a' + i)))
        << kTextProperties[i].name;
  }
  EXPECT_EQ(record.LastChange(), 45000.25);
}

TEST(CInterfaceTest, IntegersRoundTripWithoutRangeCheck) {
  for (const int32_t value :
       {-1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    for (const auto& property : kIntegerProperties) {
      // A fresh record for each property and value, so a setter that did nothing would leave a
      // zero and fail, rather than pass on a value set earlier.
      CInterface record;
      (record.*property.set)(value);
      EXPECT_EQ((record.*property.get)(), value) << property.name;
    }
  }
}

TEST(CInterfaceTest, DatesRoundTripAtBothEndsOfTheRange) {
  for (const double date : {-657434.0, 2958465.99999, -0.5}) {
    CInterface record;
    record.SetLastChange(date);
    // The comparison is exact, with no tolerance, so a date that was rounded or passed through a
    // narrower type on the way would fail.
    EXPECT_EQ(record.LastChange(), date);
  }
}

TEST(CInterfaceTest, TextsKeepEmbeddedAndTrailingNuls) {
  // The length is passed because a constructor given only the pointer would stop at the first NUL
  // and keep 3 characters instead of 10.
  const std::u16string withNuls(u"eth\0zero\0\0", 10);
  for (const auto& property : kTextProperties) {
    CInterface record;
    (record.*property.set)(withNuls);
    const std::u16string back = (record.*property.get)();
    EXPECT_EQ(back.size(), 10u) << property.name;
    EXPECT_EQ(back, withNuls) << property.name;
  }
}

// One record given text after text, as a record that the reader fills again is: each reads back
// exactly, whatever the one before it held (NULs inside, at the end, nothing else, or none).
TEST(CInterfaceTest, EachTextReplacesTheWholeOfThePreviousOne) {
  // The lengths go up and down on purpose, 256, 4, 21, 3, 2, 0, 256 and 1, so both a leftover tail
  // of a longer text and a cut at an old, shorter length would show.
  const std::vector<std::u16string> texts = {
      std::u16string(u"eth0") + std::u16string(252, u'\0'),
      std::u16string(u"a\0b\0", 4),
      std::u16string(u"wlan-with-a-long-name"),
      std::u16string(3, u'\0'),
      std::u16string(u"\0x", 2),
      std::u16string(),
      std::u16string(u"lo") + std::u16string(254, u'\0'),
      std::u16string(1, u'\0'),
  };
  for (const auto& property : kTextProperties) {
    CInterface record;
    for (const std::u16string& text : texts) {
      (record.*property.set)(text);
      const std::u16string back = (record.*property.get)();
      EXPECT_EQ(back.size(), text.size()) << property.name;
      EXPECT_EQ(back, text) << property.name;
    }
  }
}

TEST(CInterfaceTest, TextsAreCopiedInAndOut) {
  for (const auto& property : kTextProperties) {
    CInterface record;
    std::u16string given = u"original";
    (record.*property.set)(given);
    // The setter takes a view, so a record that kept the view instead of the characters would now
    // read back with an X at the front.
    given[0] = u'X';

    std::u16string received = (record.*property.get)();
    received.append(u" changed");

    EXPECT_EQ((record.*property.get)(), u"original") << property.name;
  }
}

// A description equal to the name is not stored twice (a link without an alias has its name
// for both); each still reads back as it was set, whichever is set first and whatever the
// other is set to after it.
TEST(CInterfaceTest, TheDescriptionAndTheNameEachReadBackWhateverTheOtherHolds) {
  enum Text { kDescription, kName };
  struct Step {
    Text set;
    std::u16string text;
  };
  // Padded to 256 characters, this differs from plain eth0 only in its trailing NULs. Treating the
  // two as equal would return the wrong length for one of them.
  const std::u16string padded = std::u16string(u"eth0") + std::u16string(252, u'\0');
  const struct {
    const char* what;
    std::vector<Step> steps;
  } kCases[] = {
      {"as a record is filled", {{kDescription, u"eth0"}, {kName, padded}}},
      {"the name first", {{kName, padded}, {kDescription, u"eth0"}}},
      {"the name renamed after", {{kDescription, u"eth0"}, {kName, padded}, {kName, u"wan0"}}},
      {"the description changed after",
       {{kDescription, u"eth0"}, {kName, u"eth0"}, {kDescription, u"uplink"}}},
      {"the description becomes the name again",
       {{kDescription, u"uplink"}, {kName, u"eth0"}, {kDescription, u"eth0"}, {kName, u"eth1"}}},
      {"the description with the name's NULs", {{kName, padded}, {kDescription, padded}}},
      {"both emptied", {{kDescription, u"eth0"}, {kName, u"eth0"}, {kName, u""}}},
  };
  for (const auto& testCase : kCases) {
    SCOPED_TRACE(testCase.what);
    CInterface record;
    // These two strings model what the record must hold. They start empty like a new record, so
    // after the first step the text not yet set is checked to be still empty.
    std::u16string description;
    std::u16string name;
    for (const Step& step : testCase.steps) {
      if (step.set == kDescription) {
        record.SetInterfaceDescription(step.text);
        description = step.text;
      } else {
        record.SetInterfaceName(step.text);
        name = step.text;
      }
      EXPECT_EQ(record.InterfaceDescription(), description);
      EXPECT_EQ(record.InterfaceName(), name);
      // Copied after every step, so the copy is also taken while description and name are equal,
      // when the description has no text of its own stored.
      const CInterface copy = record;
      EXPECT_EQ(copy.InterfaceDescription(), description);
    }
  }
}

}  // namespace
}  // namespace tidewatch::stats
