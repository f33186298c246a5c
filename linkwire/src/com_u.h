// SPDX-License-Identifier: MIT
// The serial port object TLinkwire and the port and instrument searches.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "os/serial.h"

namespace linkwire {

class TLinkwire {
 public:
  TLinkwire();
  ~TLinkwire() = default;  // an open port is not closed: callers close first
  TLinkwire(const TLinkwire&) = delete;
  TLinkwire& operator=(const TLinkwire&) = delete;

  static bool BaudRateAccepted(uint32_t rate, bool advanced);

  int32_t SetBaudRate(uint32_t rate, bool advanced);
  uint32_t BaudRateValue() const { return BaudRate; }
  int32_t SetTimeout(uint16_t ms);
  uint16_t TimeoutValue() const { return Timeout; }
  int32_t AutoConfigTimeout(uint16_t type);

  int32_t Open(const char* name);
  int32_t Close();
  bool IsOpen() const { return PortHandle != 0; }
  const std::string& Name() const { return PortName; }

  int32_t TransmitParcel(const std::string& parcel);
  int32_t ReceiveParcel(std::string& parcel);
  int32_t TransmitBlock(const uint8_t* block, uint16_t length);
  int32_t ReceiveBlock(uint8_t* buffer, uint16_t length);

  // One request and answer; data holds the input on entry and the answer
  // data (or, after a failure before the analysis, the input) on return.
  int32_t Exchange(uint16_t type, uint8_t address, uint8_t command, std::string& data);
  int32_t GetDeviceData(uint16_t type, uint8_t address, uint16_t channel, double& value);

  int32_t SearchAvailableCOMPorts(bool notify, uint32_t window, std::string& list);
  int32_t SearchAvailableDevices(bool notify, uint32_t window, uint16_t type, uint8_t first,
                                 uint8_t last, std::string& list);
  void StopSearchAvailableDevices() { SearchContinue.store(false, std::memory_order_relaxed); }

  const uint32_t SearchPortsMessage;
  const uint32_t SearchDevicesMessage;

  // The longest answer parcel kept, "!" and carriage return included.
  static constexpr std::size_t kMaxAnswer = 1024;
  // The longest port name PortName holds.
  static constexpr std::size_t kMaxPortName = 6;

 private:
  // Written by another thread while a search runs, hence atomic.
  std::atomic<bool> SearchContinue{true};
  os::PortHandle PortHandle = 0;
  std::string PortName = "COM1";
  uint32_t BaudRate = 9600;
  uint16_t Timeout = 1000;
};

// The number of a port name "COM1".."COM256", or 0 when the name is refused.
int PortNumber(const char* name);

}  // namespace linkwire
