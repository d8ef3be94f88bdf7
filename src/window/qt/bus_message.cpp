#include "window/qt/bus_message.h"

#include <bit>
#include <cstring>

namespace tidewatch::window::qt {
namespace {

// The wire's protocol version, and the header field codes.
constexpr uint8_t kProtocolVersion = 1;
enum class Field : uint8_t {
  kPath = 1,
  kInterface = 2,
  kMember = 3,
  kErrorName = 4,
  kReplySerial = 5,
  kDestination = 6,
  kSender = 7,
  kSignature = 8,
};
// Endianness byte, type, flags, version, body length, serial, length of the fields' array.
constexpr size_t kFixedHeader = 16;
constexpr size_t kFieldsLengthAt = 12;

constexpr char NativeOrder() {
  return std::endian::native == std::endian::little ? 'l' : 'B';
}

size_t Padded(size_t offset, size_t alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

// Offsets count from the start of the buffer, which starts a message or a body; both begin at
// an offset the wire aligns to 8.
class Writer {
 public:
  void Align(size_t alignment) { bytes_.resize(Padded(bytes_.size(), alignment), '\0'); }
  void Byte(uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
  void Uint32(uint32_t value) {
    Align(4);
    char raw[4];
    std::memcpy(raw, &value, sizeof(raw));
    bytes_.append(raw, sizeof(raw));
  }
  void String(std::string_view text) {  // also an object path
    Uint32(static_cast<uint32_t>(text.size()));
    bytes_.append(text);
    Byte(0);
  }
  void Signature(std::string_view text) {
    Byte(static_cast<uint8_t>(text.size()));
    bytes_.append(text);
    Byte(0);
  }
  void PatchUint32(size_t at, uint32_t value) { std::memcpy(bytes_.data() + at, &value, 4); }
  size_t Size() const { return bytes_.size(); }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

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
      default:
        return false;
    }
  }

 private:
  std::optional<std::string> Text(size_t length) {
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

void TextField(Writer& out, Field code, std::string_view signature, const std::string& text) {
  if (text.empty()) {
    return;
  }
  out.Align(8);
  out.Byte(static_cast<uint8_t>(code));
  out.Signature(signature);
  out.String(text);
}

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

std::string EncodeMessage(const BusMessage& message) {
  Writer out;
  out.Byte(static_cast<uint8_t>(NativeOrder()));
  out.Byte(static_cast<uint8_t>(message.type));
  out.Byte(message.flags);
  out.Byte(kProtocolVersion);
  out.Uint32(static_cast<uint32_t>(message.body.size()));
  out.Uint32(message.serial);
  out.Uint32(0);  // the fields' length, known once they are written
  TextField(out, Field::kPath, "o", message.path);
  TextField(out, Field::kInterface, "s", message.interface);
  TextField(out, Field::kMember, "s", message.member);
  TextField(out, Field::kErrorName, "s", message.errorName);
  if (message.replySerial != 0) {
    out.Align(8);
    out.Byte(static_cast<uint8_t>(Field::kReplySerial));
    out.Signature("u");
    out.Uint32(message.replySerial);
  }
  TextField(out, Field::kDestination, "s", message.destination);
  TextField(out, Field::kSender, "s", message.sender);
  if (!message.signature.empty()) {
    out.Align(8);
    out.Byte(static_cast<uint8_t>(Field::kSignature));
    out.Signature("g");
    out.Signature(message.signature);
  }
  out.PatchUint32(kFieldsLengthAt, static_cast<uint32_t>(out.Size() - kFixedHeader));
  out.Align(8);
  std::string bytes = out.Take();
  bytes += message.body;
  return bytes;
}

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
  fixed.Byte();
  const uint8_t type = *fixed.Byte();
  const uint8_t flags = *fixed.Byte();
  const uint8_t version = *fixed.Byte();
  const uint64_t bodyLength = *fixed.Uint32();
  const uint32_t serial = *fixed.Uint32();
  const uint64_t fieldsLength = *fixed.Uint32();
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
  Reader fields(buffer.substr(0, kFixedHeader + fieldsLength), message.bigEndian, kFixedHeader);
  while (fields.Offset() < kFixedHeader + fieldsLength) {
    if (!fields.Align(8) || !ReadField(fields, message)) {
      return decoded;
    }
  }
  if (type < static_cast<uint8_t>(BusMessageType::kMethodCall) ||
      type > static_cast<uint8_t>(BusMessageType::kSignal)) {
    return decoded;
  }
  message.body = std::string(buffer.substr(headerLength, bodyLength));
  decoded.message = std::move(message);
  return decoded;
}

BusBody NameAndFlagsBody(std::string_view name, uint32_t flags) {
  Writer out;
  out.String(name);
  out.Uint32(flags);
  return {"su", out.Take()};
}

BusBody EmptyDictionaryBody() {
  Writer out;
  out.Uint32(0);
  out.Align(8);  // an array's elements start aligned, also where there are none
  return {"a{sv}", out.Take()};
}

BusBody StringBody(std::string_view text) {
  Writer out;
  out.String(text);
  return {"s", out.Take()};
}

std::optional<uint32_t> FirstUint32(const BusMessage& message) {
  if (!message.signature.starts_with('u')) {
    return std::nullopt;
  }
  return Reader(message.body, message.bigEndian).Uint32();
}

}  // namespace tidewatch::window::qt
