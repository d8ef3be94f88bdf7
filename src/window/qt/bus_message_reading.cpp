// Reading the bus's messages: where one ends in a buffer, its header fields, and the first
// argument of a reply. Every length is checked against the bytes there before it is used.
#include "window/qt/bus_message.h"

#include <bit>
#include <cstring>

#include "window/qt/bus_wire_format.h"

namespace tidewatch::window::qt {
namespace {

using wire::Field;
using wire::kFixedHeader;
using wire::kProtocolVersion;
using wire::Padded;

// A cursor over one buffer that yields nothing, or false, where a read would pass the end. A
// failed read can leave the offset inside a value or past the end, so what is read after it has no
// meaning.
class Reader {
 public:
  Reader(std::string_view bytes, bool bigEndian, size_t start = 0)
      : bytes_(bytes), bigEndian_(bigEndian), offset_(start) {}

  size_t Offset() const { return offset_; }
  bool Align(size_t alignment) {
    offset_ = Padded(offset_, alignment);
    return offset_ <= bytes_.size();
  }
  std::optional<uint8_t> Byte() {
    if (offset_ >= bytes_.size()) {
      return std::nullopt;
    }
    return static_cast<uint8_t>(bytes_[offset_++]);
  }
  std::optional<uint32_t> Uint32() {
    if (!Align(4) || bytes_.size() - offset_ < 4) {
      return std::nullopt;
    }
    uint32_t value = 0;
    std::memcpy(&value, bytes_.data() + offset_, 4);
    offset_ += 4;
    // Swaps when the message and the machine differ: the bytes 0 0 0 5 of a big-endian message
    // load as 0x05000000 on a little-endian machine and come out as 5.
    if (bigEndian_ != (std::endian::native == std::endian::big)) {
      value = (value >> 24) | ((value >> 8) & 0xff00) | ((value << 8) & 0xff0000) | (value << 24);
    }
    return value;
  }
  // A string or an object path: a length, the text and its terminating NUL.
  std::optional<std::string> String() {
    const std::optional<uint32_t> length = Uint32();
    return length ? Text(*length) : std::nullopt;
  }
  std::optional<std::string> Signature() {
    const std::optional<uint8_t> length = Byte();
    return length ? Text(*length) : std::nullopt;
  }
  // A value of a basic type, read past; false for a type that is not one.
  bool Skip(char type) {
    switch (type) {
      case 'y':
        return Byte().has_value();
      case 'n':
      case 'q':
        return Fixed(2);
      case 'b':
      case 'i':
      case 'u':
      case 'h':
        return Fixed(4);
      case 'x':
      case 't':
      case 'd':
        return Fixed(8);
      case 's':
      case 'o':
        return String().has_value();
      case 'g':
        return Signature().has_value();
      // Arrays, structs and variants end here, and the failure makes DecodeMessage drop the
      // message.
      default:
        return false;
    }
  }

 private:
  std::optional<std::string> Text(size_t length) {
    // The text needs its NUL as well, so "abc" takes 4 bytes. The size test stands first because
    // it keeps the index in the second test within the buffer.
    if (bytes_.size() - offset_ < length + 1 || bytes_[offset_ + length] != '\0') {
      return std::nullopt;
    }
    std::string text(bytes_.substr(offset_, length));
    offset_ += length + 1;
    return text;
  }
  bool Fixed(size_t size) {
    if (!Align(size) || bytes_.size() - offset_ < size) {
      return false;
    }
    offset_ += size;
    return true;
  }

  std::string_view bytes_;
  bool bigEndian_;
  size_t offset_;
};

// Reads a field's code, its one-letter type and its value; the caller has aligned the cursor to 8.
// A known field of the wrong type fails, and of a field that comes twice the later value stays.
bool ReadField(Reader& in, BusMessage& message) {
  const std::optional<uint8_t> code = in.Byte();
  const std::optional<std::string> signature = in.Signature();
  if (!code || !signature || signature->size() != 1) {
    return false;
  }
  const char type = signature->front();
  const auto text = [&](std::string& into, char wanted) {
    if (type != wanted) {
      return false;
    }
    std::optional<std::string> value = type == 'g' ? in.Signature() : in.String();
    into = value.value_or(std::string());
    return value.has_value();
  };
  switch (static_cast<Field>(*code)) {
    case Field::kPath:
      return text(message.path, 'o');
    case Field::kInterface:
      return text(message.interface, 's');
    case Field::kMember:
      return text(message.member, 's');
    case Field::kErrorName:
      return text(message.errorName, 's');
    case Field::kDestination:
      return text(message.destination, 's');
    case Field::kSender:
      return text(message.sender, 's');
    case Field::kSignature:
      return text(message.signature, 'g');
    case Field::kReplySerial: {
      const std::optional<uint32_t> serial = type == 'u' ? in.Uint32() : std::nullopt;
      message.replySerial = serial.value_or(0);
      return serial.has_value();
    }
  }
  return in.Skip(type);  // a field of a later protocol revision
}

}  // namespace

// Works in stages, the order byte, the fixed header, the total length and then the fields, so that
// bad input is refused early. While the outcome is kIncomplete the length is 0 or the size to
// come, not bytes to remove.
DecodedMessage DecodeMessage(std::string_view buffer) {
  DecodedMessage decoded;
  if (buffer.empty()) {
    return decoded;
  }
  const char order = buffer[0];
  if (order != 'l' && order != 'B') {
    decoded.outcome = DecodedMessage::Outcome::kMalformed;
    return decoded;
  }
  if (buffer.size() < kFixedHeader) {
    return decoded;
  }
  Reader fixed(buffer.substr(0, kFixedHeader), order == 'B');
  // The reads below cannot fail: four single bytes and three numbers of 4 make up the 16 bytes
  // present.
  fixed.Byte();
  const uint8_t type = *fixed.Byte();
  const uint8_t flags = *fixed.Byte();
  const uint8_t version = *fixed.Byte();
  // 64 bits wide, so that lengths near 4 GiB do not wrap when they are added and slip under the
  // limit.
  const uint64_t bodyLength = *fixed.Uint32();
  const uint32_t serial = *fixed.Uint32();
  const uint64_t fieldsLength = *fixed.Uint32();
  // The padding before the body belongs to the message: 11 bytes of fields end at 27 and the body
  // starts at 32, so a body of 5 makes 37 in all.
  const uint64_t headerLength = Padded(kFixedHeader + fieldsLength, 8);
  if (version != kProtocolVersion || serial == 0 ||
      headerLength + bodyLength > kLongestBusMessage) {
    decoded.outcome = DecodedMessage::Outcome::kMalformed;
    return decoded;
  }
  decoded.length = headerLength + bodyLength;
  if (buffer.size() < decoded.length) {
    return decoded;
  }
  decoded.outcome = DecodedMessage::Outcome::kWhole;

  // From here on the message's length is known: a header that cannot be read costs only the
  // message itself.
  BusMessage message;
  message.type = static_cast<BusMessageType>(type);
  message.flags = flags;
  message.serial = serial;
  message.bigEndian = order == 'B';
  // The view ends with the fields, so none can read into the body, and starting the cursor at 16
  // keeps the alignment that of the whole message.
  Reader fields(buffer.substr(0, kFixedHeader + fieldsLength), message.bigEndian, kFixedHeader);
  while (fields.Offset() < kFixedHeader + fieldsLength) {
    if (!fields.Align(8) || !ReadField(fields, message)) {
      return decoded;
    }
  }
  // An unknown type yields no message, yet the length is set and the caller can step over it.
  if (type < static_cast<uint8_t>(BusMessageType::kMethodCall) ||
      type > static_cast<uint8_t>(BusMessageType::kSignal)) {
    return decoded;
  }
  message.body = std::string(buffer.substr(headerLength, bodyLength));
  decoded.message = std::move(message);
  return decoded;
}

std::optional<uint32_t> FirstUint32(const BusMessage& message) {
  // Looks at the first letter alone, so "us" passes too; a body shorter than 4 bytes gives
  // nothing.
  if (!message.signature.starts_with('u')) {
    return std::nullopt;
  }
  return Reader(message.body, message.bigEndian).Uint32();
}

}  // namespace tidewatch::window::qt
