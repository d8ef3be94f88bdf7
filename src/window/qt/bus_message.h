// The messages of the session bus's wire format that the meter sends and reads: a fixed header,
// the header fields, and the few bodies it needs. Written and read over byte buffers, apart from
// any socket, so that a buffer made by hand can stand for what the bus sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidewatch::window::qt {

enum class BusMessageType : uint8_t {
  kMethodCall = 1,
  kMethodReturn = 2,
  kError = 3,
  kSignal = 4,
};

// Header flags.
inline constexpr uint8_t kNoReplyExpected = 0x1;
inline constexpr uint8_t kNoAutoStart = 0x2;

struct BusMessage {
  BusMessageType type = BusMessageType::kMethodCall;
  uint8_t flags = 0;
  uint32_t serial = 0;
  // Header fields; an empty text or a zero reply serial is a field the message does not carry.
  std::string path;
  std::string interface;
  std::string member;
  std::string errorName;
  uint32_t replySerial = 0;
  std::string destination;
  std::string sender;
  std::string signature;
  // The body as it is on the wire, aligned from its first byte, in the message's byte order.
  std::string body;
  bool bigEndian = false;
};

// The message in this machine's byte order.
std::string EncodeMessage(const BusMessage& message);

// What the start of a buffer holds: a whole message (its length in the buffer, and the message
// itself when its header could be read), the start of one, or bytes that no message starts with.
struct DecodedMessage {
  enum class Outcome { kWhole, kIncomplete, kMalformed } outcome = Outcome::kIncomplete;
  size_t length = 0;  // of a whole message, also of one whose header fields could not be read
  std::optional<BusMessage> message;
};

// Messages larger than this are not the meter's; the bus itself allows up to 128 MiB.
inline constexpr size_t kLongestBusMessage = size_t{1} << 20;

DecodedMessage DecodeMessage(std::string_view buffer);

// Bodies, each with its signature.
struct BusBody {
  std::string signature;
  std::string bytes;
};
// RequestName's arguments: a name and flags ("su").
BusBody NameAndFlagsBody(std::string_view name, uint32_t flags);
// An empty a{sv}: the platform data of an activation.
BusBody EmptyDictionaryBody();
// One string ("s"): an error's message.
BusBody StringBody(std::string_view text);

// The first argument of a body that starts with a uint32 ("u..."), as RequestName's reply does.
std::optional<uint32_t> FirstUint32(const BusMessage& message);

}  // namespace tidewatch::window::qt
