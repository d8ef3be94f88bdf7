// The record of one row of the interface table, as one read of the table saw it. It holds
// values and computes nothing: the reader fills it, everyone else only reads it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tidewatch::stats {

// Counters and codes hold the signed reading of the platform's unsigned 32-bit values; texts are
// 16-bit characters and may contain NULs; LastChange is an OLE Automation date (days since
// 1899-12-30 00:00, the fraction being the time of day). Setters copy the text they are given,
// getters return a copy.
class CInterface {
 public:
  // "Contains a description of the interface."
  std::u16string InterfaceDescription() const;
  void SetInterfaceDescription(std::u16string_view strNewValue);

  // "Specifies the output queue length."
  int32_t OutputQueueLength() const;
  void SetOutputQueueLength(int32_t lngNewValue);

  // "Specifies the number of outgoing packets that were discarded because of errors."
  int32_t OutgoingErrors() const;
  void SetOutgoingErrors(int32_t lngNewValue);

  // "Specifies the number of outgoing packets that were discarded even though they did not have
  // errors."
  int32_t DiscardedOutgoingPackets() const;
  void SetDiscardedOutgoingPackets(int32_t lngNewValue);

  // "Specifies the number of non-unicast packets sent through this interface. Broadcast and
  // multicast packets are included."
  int32_t NonunicastPacketsSent() const;
  void SetNonunicastPacketsSent(int32_t lngNewValue);

  // "Specifies the number of unicast packets sent through this interface."
  int32_t UnicastPacketsSent() const;
  void SetUnicastPacketsSent(int32_t lngNewValue);

  // "Specifies the number of octets of data sent through this interface."
  int32_t OctetsSent() const;
  void SetOctetsSent(int32_t lngNewValue);

  // "Specifies the number of incoming packets that were discarded because the protocol was
  // unknown."
  int32_t UnknownProtocolPackets() const;
  void SetUnknownProtocolPackets(int32_t lngNewValue);

  // "Specifies the number of incoming packets that were discarded because of errors."
  int32_t IncomingErrors() const;
  void SetIncomingErrors(int32_t lngNewValue);

  // "Specifies the number of incoming packets that were discarded even though they did not have
  // errors."
  int32_t DiscardedIncomingPackets() const;
  void SetDiscardedIncomingPackets(int32_t lngNewValue);

  // "Specifies the number of non-unicast packets received through this interface. Broadcast and
  // multicast packets are included."
  int32_t NonunicastPacketsReceived() const;
  void SetNonunicastPacketsReceived(int32_t lngNewValue);

  // "Specifies the Maximum Transmission Unit (MTU)."
  int32_t MaximumTransmissionUnit() const;
  void SetMaximumTransmissionUnit(int32_t lngNewValue);

  // "Specifies the number of unicast packets received through this interface."
  int32_t UnicastPacketsReceived() const;
  void SetUnicastPacketsReceived(int32_t lngNewValue);

  // "Specifies the number of octets of data received through this interface."
  int32_t OctetsReceived() const;
  void SetOctetsReceived(int32_t lngNewValue);

  // "Specifies the last time the operational status changed."
  double LastChange() const;
  void SetLastChange(double datNewValue);

  // "Specifies the operational status of the interface."
  int32_t OperationalStatus() const;
  void SetOperationalStatus(int32_t NewValue);

  // "Specifies the interface is administratively enabled or disabled. "
  int32_t AdminStatus() const;
  void SetAdminStatus(int32_t NewValue);

  // "Specifies the physical address of the adapter for this interface."
  std::u16string AdapterAddress() const;
  void SetAdapterAddress(std::u16string_view strNewValue);

  // "Specifies the speed of the interface in bits per second."
  int32_t Speed() const;
  void SetSpeed(int32_t lngNewValue);

  // "Specifies the type of interface."
  int32_t InterfaceType() const;
  void SetInterfaceType(int32_t NewValue);

  // "Specifies the index that identifies the interface."
  int32_t InterfaceIndex() const;
  void SetInterfaceIndex(int32_t lngNewValue);

  // "String that contains the name of the interface. "
  std::u16string InterfaceName() const;
  void SetInterfaceName(std::u16string_view strNewValue);

 private:
  // The reader keeps the texts of a record it fills again from a row whose texts it knows to be
  // unchanged, unless a setter wrote one since it filled them.
  friend class CIpHelper;
  // Gives up the description's own storage.
  void ShareDescriptionWithName();

  // The stored order is the accessor order reversed; both orders are part of the record's design.
  // The name is kept without the run of NULs that ends it, which the getter puts back: a
  // platform name is 256 units, nearly all of them padding.
  std::u16string interfaceName_;
  size_t interfaceNameTrailingNuls_ = 0;
  int32_t interfaceIndex_ = 0;
  int32_t interfaceType_ = 0;
  int32_t speed_ = 0;
  bool textSetSinceRead_ = true;  // no read has filled the texts yet; in padding, not a value
  // Whether the description is the name (without its trailing NULs), as a link's is when it has
  // no alias: it is then not stored a second time. In padding, not a value.
  bool descriptionIsName_ = false;
  std::u16string adapterAddress_;
  int32_t adminStatus_ = 0;
  int32_t operationalStatus_ = 0;
  double lastChange_ = 0;
  int32_t octetsReceived_ = 0;
  int32_t unicastPacketsReceived_ = 0;
  int32_t maximumTransmissionUnit_ = 0;
  int32_t nonunicastPacketsReceived_ = 0;
  int32_t discardedIncomingPackets_ = 0;
  int32_t incomingErrors_ = 0;
  int32_t unknownProtocolPackets_ = 0;
  int32_t octetsSent_ = 0;
  int32_t unicastPacketsSent_ = 0;
  int32_t nonunicastPacketsSent_ = 0;
  int32_t discardedOutgoingPackets_ = 0;
  int32_t outgoingErrors_ = 0;
  int32_t outputQueueLength_ = 0;
  std::u16string interfaceDescription_;
};

}  // namespace tidewatch::stats
