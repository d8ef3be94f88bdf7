// Plain storage: no range check, no conversion, no side effect. Texts are assigned into the
// storage a record already has, so a record filled again allocates only for longer texts.
#include "stats/c_interface.h"

#include <cstring>

namespace tidewatch::stats {

// While the description equals the name, only the name is stored and the flag sends the read
// there.
std::u16string CInterface::InterfaceDescription() const {
  return descriptionIsName_ ? interfaceName_ : interfaceDescription_;
}
// The comparison is with the stored name, which has lost its trailing NULs, so a description "lo"
// matches a name that was set as "lo" plus padding. After this setter or SetInterfaceName, the
// flag is set exactly when the two texts are equal.
void CInterface::SetInterfaceDescription(std::u16string_view strNewValue) {
  textSetSinceRead_ = true;
  if (strNewValue == interfaceName_) {
    ShareDescriptionWithName();
  } else {
    interfaceDescription_.assign(strNewValue);
    descriptionIsName_ = false;
  }
}

// The caller must already have found both texts equal, since the description's own text is dropped
// here. Swapping with a temporary frees its storage, which clear() would normally keep.
void CInterface::ShareDescriptionWithName() {
  std::u16string().swap(interfaceDescription_);
  descriptionIsName_ = true;
}

int32_t CInterface::OutputQueueLength() const {
  return outputQueueLength_;
}
// Like the other numeric setters, this leaves textSetSinceRead_ alone; only the three text setters
// raise it, even when the text they are given is unchanged.
void CInterface::SetOutputQueueLength(int32_t lngNewValue) {
  outputQueueLength_ = lngNewValue;
}

int32_t CInterface::OutgoingErrors() const {
  return outgoingErrors_;
}
void CInterface::SetOutgoingErrors(int32_t lngNewValue) {
  outgoingErrors_ = lngNewValue;
}

int32_t CInterface::DiscardedOutgoingPackets() const {
  return discardedOutgoingPackets_;
}
void CInterface::SetDiscardedOutgoingPackets(int32_t lngNewValue) {
  discardedOutgoingPackets_ = lngNewValue;
}

int32_t CInterface::NonunicastPacketsSent() const {
  return nonunicastPacketsSent_;
}
void CInterface::SetNonunicastPacketsSent(int32_t lngNewValue) {
  nonunicastPacketsSent_ = lngNewValue;
}

int32_t CInterface::UnicastPacketsSent() const {
  return unicastPacketsSent_;
}
void CInterface::SetUnicastPacketsSent(int32_t lngNewValue) {
  unicastPacketsSent_ = lngNewValue;
}

int32_t CInterface::OctetsSent() const {
  return octetsSent_;
}
void CInterface::SetOctetsSent(int32_t lngNewValue) {
  octetsSent_ = lngNewValue;
}

int32_t CInterface::UnknownProtocolPackets() const {
  return unknownProtocolPackets_;
}
void CInterface::SetUnknownProtocolPackets(int32_t lngNewValue) {
  unknownProtocolPackets_ = lngNewValue;
}

int32_t CInterface::IncomingErrors() const {
  return incomingErrors_;
}
void CInterface::SetIncomingErrors(int32_t lngNewValue) {
  incomingErrors_ = lngNewValue;
}

int32_t CInterface::DiscardedIncomingPackets() const {
  return discardedIncomingPackets_;
}
void CInterface::SetDiscardedIncomingPackets(int32_t lngNewValue) {
  discardedIncomingPackets_ = lngNewValue;
}

int32_t CInterface::NonunicastPacketsReceived() const {
  return nonunicastPacketsReceived_;
}
void CInterface::SetNonunicastPacketsReceived(int32_t lngNewValue) {
  nonunicastPacketsReceived_ = lngNewValue;
}

int32_t CInterface::MaximumTransmissionUnit() const {
  return maximumTransmissionUnit_;
}
void CInterface::SetMaximumTransmissionUnit(int32_t lngNewValue) {
  maximumTransmissionUnit_ = lngNewValue;
}

int32_t CInterface::UnicastPacketsReceived() const {
  return unicastPacketsReceived_;
}
void CInterface::SetUnicastPacketsReceived(int32_t lngNewValue) {
  unicastPacketsReceived_ = lngNewValue;
}

int32_t CInterface::OctetsReceived() const {
  return octetsReceived_;
}
// The value is kept as signed 32 bits, so a wider count has to be narrowed by the caller:
// 3,000,000,000 wrapped to 32 bits is stored and read back as -1,294,967,296.
void CInterface::SetOctetsReceived(int32_t lngNewValue) {
  octetsReceived_ = lngNewValue;
}

double CInterface::LastChange() const {
  return lastChange_;
}
void CInterface::SetLastChange(double datNewValue) {
  lastChange_ = datNewValue;
}

int32_t CInterface::OperationalStatus() const {
  return operationalStatus_;
}
void CInterface::SetOperationalStatus(int32_t NewValue) {
  operationalStatus_ = NewValue;
}

int32_t CInterface::AdminStatus() const {
  return adminStatus_;
}
void CInterface::SetAdminStatus(int32_t NewValue) {
  adminStatus_ = NewValue;
}

std::u16string CInterface::AdapterAddress() const {
  return adapterAddress_;
}
// Trailing NULs stay part of the address; only the name has them split off and counted.
void CInterface::SetAdapterAddress(std::u16string_view strNewValue) {
  textSetSinceRead_ = true;
  adapterAddress_.assign(strNewValue);
}

int32_t CInterface::Speed() const {
  return speed_;
}
void CInterface::SetSpeed(int32_t lngNewValue) {
  speed_ = lngNewValue;
}

int32_t CInterface::InterfaceType() const {
  return interfaceType_;
}
void CInterface::SetInterfaceType(int32_t NewValue) {
  interfaceType_ = NewValue;
}

int32_t CInterface::InterfaceIndex() const {
  return interfaceIndex_;
}
void CInterface::SetInterfaceIndex(int32_t lngNewValue) {
  interfaceIndex_ = lngNewValue;
}

// Puts the counted NULs back, so the result has the length that was set: "lo" with a count of 254
// gives 256 units. Reserving the full length first avoids a second allocation while appending.
std::u16string CInterface::InterfaceName() const {
  std::u16string name;
  name.reserve(interfaceName_.size() + interfaceNameTrailingNuls_);
  name.append(interfaceName_);
  name.append(interfaceNameTrailingNuls_, u'\0');
  return name;
}
void CInterface::SetInterfaceName(std::u16string_view strNewValue) {
  textSetSinceRead_ = true;
  // Most of a platform name is its padding: the NULs are skipped 32 units, then 4, at a time.
  const char16_t* units = strNewValue.data();
  size_t kept = strNewValue.size();
  // For "lo" padded to 256 units, this loop brings kept down to 32, the next one to 4 and the last
  // to 2. Each loop's bound keeps its read from starting before the text, and an empty text is not
  // read at all.
  for (uint64_t block[8]; kept >= 32; kept -= 32) {
    // Copying avoids reading char16_t units through a uint64_t pointer, which would break the
    // alignment and aliasing rules. The words are only tested for zero, so byte order does not
    // matter.
    std::memcpy(block, units + kept - 32, sizeof block);
    if ((block[0] | block[1] | block[2] | block[3] | block[4] | block[5] | block[6] | block[7]) !=
        0) {
      break;
    }
  }
  for (uint64_t word; kept >= 4; kept -= 4) {
    std::memcpy(&word, units + kept - 4, sizeof word);
    if (word != 0) {
      break;
    }
  }
  // At most three NULs are left to drop here. A text of nothing but NULs ends with kept at 0, and
  // NULs before the last other unit stay in the name.
  while (kept > 0 && units[kept - 1] == u'\0') {
    --kept;
  }
  const std::u16string_view name = strNewValue.substr(0, kept);
  // This must run before the new name is stored, because a shared description exists only as the
  // old name. If the trimmed name is unchanged, the sharing simply goes on.
  if (descriptionIsName_ && name != interfaceName_) {
    interfaceDescription_.assign(interfaceName_);  // the description stays what it was
    descriptionIsName_ = false;
  } else if (!descriptionIsName_ && interfaceDescription_ == name) {
    ShareDescriptionWithName();  // as a record is filled: the description first, the name last
  }
  interfaceName_.assign(name);
  // Kept so that InterfaceName can restore the padding; for the 256-unit "lo" it is 256 - 2 = 254.
  interfaceNameTrailingNuls_ = strNewValue.size() - kept;
}

}  // namespace tidewatch::stats
