// Writing the bus's messages: the fixed header, the header fields, and the bodies the meter
// sends.
#include "window/qt/bus_message.h"

#include <bit>
#include <cstring>

#include "window/qt/bus_wire_format.h"

namespace tidewatch::window::qt {
namespace {

using wire::Field;
using wire::kFieldsLengthAt;
using wire::kFixedHeader;
using wire::kProtocolVersion;
using wire::Padded;

// The first byte of a message tells the reader how its numbers are laid out, so the Writer copies
// them as they lie in memory and swaps nothing.
constexpr char NativeOrder() {
  return std::endian::native == std::endian::little ? 'l' : 'B';
}

// Builds one buffer from front to back. Padding is counted from the buffer's start, so a body gets
// its own Writer and fits behind any header that ends at a multiple of 8.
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
  // Overwrites four bytes that must have been written before; the size stays the same.
  void PatchUint32(size_t at, uint32_t value) { std::memcpy(bytes_.data() + at, &value, 4); }
  size_t Size() const { return bytes_.size(); }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Writes a header field as a struct aligned to 8: its code, the type of the value, the value. With
// "/a" as the first field, from offset 16, the code and "o" take 4 bytes, the length stands at 20
// and the text ends with its NUL at 26.
void TextField(Writer& out, Field code, std::string_view signature, const std::string& text) {
  if (text.empty()) {
    return;
  }
  out.Align(8);
  out.Byte(static_cast<uint8_t>(code));
  out.Signature(signature);
  out.String(text);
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
  // Patched before the padding, which the fields' length leaves out: a sole field ending at 27
  // gives 11, and the body then starts at 32.
  out.PatchUint32(kFieldsLengthAt, static_cast<uint32_t>(out.Size() - kFixedHeader));
  out.Align(8);
  std::string bytes = out.Take();
  bytes += message.body;
  return bytes;
}

BusBody NameAndFlagsBody(std::string_view name, uint32_t flags) {
  Writer out;
  // For "ab" the string takes 4 + 2 + 1 bytes, and the flags are padded from offset 7 to 8.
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

}  // namespace tidewatch::window::qt
