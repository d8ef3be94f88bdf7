// The session bus's wire format as the meter writes and reads it, over buffers made by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "window/qt/bus_message.h"

namespace tidewatch::window::qt {
namespace {

using Outcome = DecodedMessage::Outcome;

// Sets each header field the tests compare, so one round trip covers them all.
// AnUnreadableHeaderDropsOnlyItsMessage patches bytes at offsets that rely on the path here being
// 30 bytes long.
BusMessage EveryField() {
  BusMessage message;
  message.type = BusMessageType::kError;
  message.flags = kNoReplyExpected | kNoAutoStart;
  // Four different bytes, so a byte swapped or lost on one side changes the value.
  message.serial = 0x01020304;
  message.path = "/io/github/tidewatch/Tidewatch";
  message.interface = "org.freedesktop.Application";
  message.member = "Activate";
  message.errorName = "org.freedesktop.DBus.Error.UnknownMethod";
  message.replySerial = 77;
  message.destination = ":1.42";
  message.sender = "org.freedesktop.DBus";
  // On the wire this is a 4-byte length, five letters and a NUL: 10 bytes. As 10 is no multiple of
  // 8, the alignment check in the round trip compares against 2, not 0.
  BusBody body = StringBody("seven");
  message.signature = body.signature;
  message.body = body.bytes;
  return message;
}

// A big-endian reply to serial 5, as a bus on another machine's byte order would send it: the
// header fields REPLY_SERIAL (u) and SIGNATURE (g), then the body's one uint32.
std::string BigEndianReply(uint32_t value, const std::string& extraField = {}) {
  // The literals below hold NUL bytes, so each is given its length; without it the string would
  // end at the first NUL.
  std::string fields;
  fields += std::string("\x05\x01u\0\0\0\0\x05", 8);  // reply serial 5
  fields += std::string("\x08\x01g\0\x01u\0", 7);     // signature "u"
  if (!extraField.empty()) {
    // The two fields above take 8 and 7 bytes. One NUL brings them to 16, where the next field may
    // start; the array itself begins at offset 16 of the message, so alignment within it is
    // alignment in the message.
    fields += '\0' + extraField;  // the next field starts 8-aligned
  }
  // Big-endian, type 2 (a method return), no flags, protocol version 1.
  std::string message("B\x02\0\x01", 4);
  message += std::string("\0\0\0\x04", 4);  // body length
  message += std::string("\0\0\0\x09", 4);  // serial
  // Taken before the padding below, because the array's length does not count the bytes between
  // its end and the body.
  const auto length = static_cast<uint32_t>(fields.size());
  message += std::string{static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                         static_cast<char>(length >> 8), static_cast<char>(length)};
  message += fields;
  // Rounds up to the body's 8-byte boundary: with no extra field, 16 + 15 = 31 bytes become 32.
  message.resize((message.size() + 7) / 8 * 8, '\0');
  message += std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 8), static_cast<char>(value)};
  return message;
}

TEST(BusMessageTest, EveryFieldComesBackAsWritten) {
  const BusMessage sent = EveryField();
  const std::string bytes = EncodeMessage(sent);
  EXPECT_EQ(bytes.size() % 8, (sent.body.size()) % 8) << "the body starts 8-aligned";
  const DecodedMessage decoded = DecodeMessage(bytes);
  ASSERT_EQ(decoded.outcome, Outcome::kWhole);
  EXPECT_EQ(decoded.length, bytes.size());
  ASSERT_TRUE(decoded.message);
  const BusMessage& got = *decoded.message;
  EXPECT_EQ(got.type, sent.type);
  EXPECT_EQ(got.flags, sent.flags);
  EXPECT_EQ(got.serial, sent.serial);
  EXPECT_EQ(got.path, sent.path);
  EXPECT_EQ(got.interface, sent.interface);
  EXPECT_EQ(got.member, sent.member);
  EXPECT_EQ(got.errorName, sent.errorName);
  EXPECT_EQ(got.replySerial, sent.replySerial);
  EXPECT_EQ(got.destination, sent.destination);
  EXPECT_EQ(got.sender, sent.sender);
  EXPECT_EQ(got.signature, sent.signature);
  EXPECT_EQ(got.body, sent.body);
}

TEST(BusMessageTest, EveryPrefixOfAMessageIsIncomplete) {
  const std::string bytes = EncodeMessage(EveryField());
  // Starts at the empty buffer and stops one byte short of the whole, so a reader taking bytes one
  // at a time is told to go on reading at each step.
  for (size_t size = 0; size < bytes.size(); ++size) {
    EXPECT_EQ(DecodeMessage(std::string_view(bytes).substr(0, size)).outcome, Outcome::kIncomplete)
        << size << " of " << bytes.size() << " bytes";
  }
}

TEST(BusMessageTest, TheMessageThatFollowsIsLeftWhole) {
  BusMessage second;
  second.type = BusMessageType::kSignal;
  second.serial = 2;
  second.member = "NameAcquired";
  const std::string first = EncodeMessage(EveryField());
  // The first message's 10-byte body leaves its end unaligned and nothing pads the gap, so the
  // second is read only if its alignment counts from its own first byte.
  const DecodedMessage decoded = DecodeMessage(first + EncodeMessage(second));
  EXPECT_EQ(decoded.length, first.size());
  const DecodedMessage next =
      DecodeMessage(std::string_view(first + EncodeMessage(second)).substr(decoded.length));
  ASSERT_TRUE(next.message);
  EXPECT_EQ(next.message->member, "NameAcquired");
}

TEST(BusMessageTest, BytesThatStartNoMessage) {
  std::string valid = EncodeMessage(EveryField());
  const auto with = [&](size_t at, char byte) {
    std::string changed = valid;
    changed[at] = byte;
    return changed;
  };
  std::string tooLong = valid;
  // The body alone claims the whole limit, so the header takes the message over it. The buffer
  // holds far fewer bytes than claimed, yet the answer must be malformed, not incomplete, or a
  // reader would wait for them.
  const auto huge = static_cast<uint32_t>(kLongestBusMessage);
  tooLong.replace(4, 4, reinterpret_cast<const char*>(&huge), 4);
  // Each case alters one thing in a valid message: byte 0 is the byte order, byte 3 the version,
  // bytes 4 to 7 the body length and bytes 8 to 11 the serial.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a byte order that is neither l nor B", with(0, 'x')},
      {"protocol version 2", with(3, '\x02')},
      {"serial 0", std::string(valid).replace(8, 4, std::string(4, '\0'))},
      {"longer than a message of the meter's", tooLong},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_EQ(DecodeMessage(bytes).outcome, Outcome::kMalformed) << name;
  }
}

// A header that cannot be read costs the message, not the stream: its length is still known.
TEST(BusMessageTest, AnUnreadableHeaderDropsOnlyItsMessage) {
  const std::string valid = EncodeMessage(EveryField());
  // The path field (code 1) starts right after the fixed header: its signature, its string's
  // length and the string's terminating NUL.
  const size_t pathSignature = 16 + 1;
  const size_t pathEnd = 16 + 8 + 30;  // "/io/github/tidewatch/Tidewatch" is 30 bytes
  // Pins the offsets before anything is patched: should the path stop being the first field
  // written, the test ends here instead of altering unrelated bytes.
  ASSERT_EQ(valid.substr(pathSignature, 3), std::string("\x01o\0", 3));
  ASSERT_EQ(valid[pathEnd], '\0');
  const auto with = [&](std::vector<std::pair<size_t, char>> changes) {
    std::string changed = valid;
    for (const auto& [at, byte] : changes) {
      changed[at] = byte;
    }
    return changed;
  };
  // The container case changes the code to 100 as well; otherwise it would be one more path field
  // of the wrong type.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"the path field typed as a string", with({{pathSignature + 1, 's'}})},
      {"an unknown field of a container type", with({{16, '\x64'}, {pathSignature + 1, 'a'}})},
      {"a field signature of two types", with({{pathSignature, '\x02'}})},
      {"a string without its NUL", with({{pathEnd, 'x'}})},
  };
  for (const auto& [name, bytes] : cases) {
    const DecodedMessage decoded = DecodeMessage(bytes);
    EXPECT_EQ(decoded.outcome, Outcome::kWhole) << name;
    // The full length is what lets a reader step over the dropped message to the next.
    EXPECT_EQ(decoded.length, valid.size()) << name;
    EXPECT_FALSE(decoded.message) << name;
  }
}

TEST(BusMessageTest, ABigEndianReplyIsRead) {
  const DecodedMessage decoded = DecodeMessage(BigEndianReply(3));
  ASSERT_EQ(decoded.outcome, Outcome::kWhole);
  ASSERT_TRUE(decoded.message);
  EXPECT_EQ(decoded.message->serial, 9U);
  EXPECT_EQ(decoded.message->replySerial, 5U);
  // The value has to be read in the sender's order: 3 taken the other way round would be 50331648.
  EXPECT_EQ(FirstUint32(*decoded.message), 3U);
}

TEST(BusMessageTest, FieldsOfALaterRevisionArePassedOver) {
  // Code 9 (a count of descriptors, u) and an unknown code 100 carrying a string.
  const std::string fields =
      std::string("\x09\x01u\0\0\0\0\x02", 8) + std::string("\x64\x01s\0\0\0\0\x03xyz\0", 12);
  // The descriptor count fills 8 bytes, so the unknown field after it starts aligned without
  // padding. The fields come to 36 bytes and the body moves to offset 56, where it is found only
  // if both were measured correctly.
  const DecodedMessage decoded = DecodeMessage(BigEndianReply(1, fields));
  ASSERT_TRUE(decoded.message);
  EXPECT_EQ(decoded.message->replySerial, 5U);
  EXPECT_EQ(FirstUint32(*decoded.message), 1U);
}

TEST(BusMessageTest, BodiesAsTheWireLaysThemOut) {
  const BusBody claim = NameAndFlagsBody("ab", 4);
  EXPECT_EQ(claim.signature, "su");
  // The string takes 4 + 2 + 1 = 7 bytes, then one byte of padding puts the uint32 at offset 8.
  EXPECT_EQ(claim.bytes, std::string("\x02\0\0\0ab\0\0\x04\0\0\0", 12));
  const BusBody none = EmptyDictionaryBody();
  EXPECT_EQ(none.signature, "a{sv}");
  EXPECT_EQ(none.bytes, std::string(8, '\0')) << "a length, then padding to the entries' 8";
}

TEST(BusMessageTest, FirstUint32OnlyOfABodyThatStartsWithOne) {
  BusMessage message;
  message.signature = "s";
  // The string's length, 1, fills the first four bytes and would pass for a number; only the
  // signature tells them apart.
  message.body = StringBody("x").bytes;
  EXPECT_FALSE(FirstUint32(message));
  message.signature = "u";
  message.body = std::string("\x07\0", 2);  // shorter than a uint32
  EXPECT_FALSE(FirstUint32(message));
}

}  // namespace
}  // namespace tidewatch::window::qt
