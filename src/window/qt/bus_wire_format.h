// What the writing and the reading of the bus's messages agree on: the protocol version, the
// header field codes, and where the fixed header ends. Private to the two; users see
// bus_message.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tidewatch::window::qt::wire {

inline constexpr uint8_t kProtocolVersion = 1;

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
inline constexpr size_t kFixedHeader = 16;
inline constexpr size_t kFieldsLengthAt = 12;

// Offsets count from the start of a buffer, which starts a message or a body; both begin at an
// offset the wire aligns to 8.
constexpr size_t Padded(size_t offset, size_t alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

}  // namespace tidewatch::window::qt::wire
