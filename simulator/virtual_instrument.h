// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual VKS-4250: an instrument at one address behind a
// pseudo-terminal, served on its own thread. Tests drive it in-process;
// the executable vks4250-sim publishes it for demos and manual work.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vks4250 {

struct LoggedRequest {
  int address = 0;
  int command = 0;
  std::string data;  // the data piece without its closing ";" (empty when absent)
};

class VirtualInstrument {
 public:
  VirtualInstrument();
  ~VirtualInstrument();  // stops the thread, closes the terminal, removes published links
  VirtualInstrument(const VirtualInstrument&) = delete;
  VirtualInstrument& operator=(const VirtualInstrument&) = delete;

  // Opens the pseudo-terminal and starts serving it. False and a reason on failure.
  bool Start(std::string* error = nullptr);
  void Stop();
  // The slave device path ("/dev/pts/N") the port object opens.
  std::string SlavePath() const;
  // Creates the link portsDir/comName -> slave (replacing an old link).
  bool Publish(const std::string& portsDir, const std::string& comName, std::string* error = nullptr);

  // Pure answer logic: the bytes answered to one request parcel (empty when
  // the instrument stays silent). Used by the serving thread and by tests.
  std::string Answer(const std::string& requestParcel);

  // Every request received (also those to other addresses), in order.
  std::vector<LoggedRequest> Requests() const;
  void ClearRequests();

  // Identity.
  void SetAddress(int address);            // default 1
  void SetModelCode(const std::string& c); // default "53"

  // Faults.
  void SetSilent(bool silent);                    // no answer at all
  void SetNoise(const std::string& bytes);        // sent before every answer
  void SetBadChecksum(bool bad);                  // answers carry a wrong checksum
  void SetAnswerAddress(int address);             // answers claim this address (-1: own)
  void SetCutAnswer(bool cut);                    // answers stop before the carriage return
  // Answers `answer` as data ("$5", "XXX") to requests of `command` whose data
  // begins with `dataPrefix` ("" matches any), `times` times (-1: always).
  // A prefix that ends with the ";" after the address ("32;1;4") matches
  // that address alone, never "320;1;4".
  void AddOverride(int command, const std::string& dataPrefix, const std::string& answer,
                   int times = -1);
  void ClearOverrides();
  // The next answer is replaced by exactly these bytes, once.
  void SetRawAnswer(const std::string& bytes);
  // Pacing: every byte in either direction takes as long as on a wire at this
  // baud rate (10 bits a byte); 0 switches pacing off.
  void SetPacing(unsigned baud);
  // The line closes: the port sees its reads fail, and the published names
  // lead nowhere, until Reopen().
  void CloseLine();
  // The line closes as by CloseLine() once the n-th block write to the
  // archive (command 11, memory 1, type 4) counted from this call has been
  // answered and the port has read the answer. Fires once; n <= 0 switches
  // it off. Needs the serving line (Answer() alone closes nothing).
  void CloseLineAfterArchiveWrites(int n);
  // The line closes as by CloseLine() when the n-th request counted from
  // this call arrives, in the middle of its exchange: the request is logged
  // but neither carried out nor answered, so the port's wait for the answer
  // ends with the line gone. Fires once; n <= 0 switches it off. Needs the
  // serving line (Answer() alone closes nothing).
  void CloseLineAtRequest(int n);
  // Every answer leaves this much later than it otherwise would (0: no
  // delay), so that it can be made just slower or faster than the port's
  // time-out. Applies on the line, not to Answer().
  void SetAnswerDelay(std::chrono::milliseconds delay);

  // A new pseudo-terminal after CloseLine() (or Stop()), served again, with
  // every link published before pointing to it. False and a reason on failure.
  bool Reopen(std::string* error = nullptr);
  // Whether the serving thread runs.
  bool Running() const;

  // Called on the serving thread for each request with the request and the
  // bytes it will answer (empty for silence), before the answer is sent; the
  // executable prints them.
  using Observer = std::function<void(const LoggedRequest&, const std::string& answer)>;
  void SetObserver(Observer observer);

  // Moves the instrument's own time on, as if that much time had passed:
  // the clock and the drifting readings follow it.
  void Elapse(std::chrono::milliseconds span);

  // --- The memories, for presetting and inspecting them. These bypass the
  // write protection and value checks that commands 10 and 11 apply.

  // Bytes of memory 0..5 from `address`; empty when the range lies outside.
  std::vector<uint8_t> Memory(int memory, int address, int length) const;
  bool SetMemory(int memory, int address, const std::vector<uint8_t>& bytes);
  // The write enable opened by 197 at service byte 262 (see README).
  bool WriteEnabled() const;

  // Archive record n (1..1024), 32 bytes. SetArchiveRecord takes 30 or 32
  // bytes and always writes the record's CRC into bytes 30 and 31.
  std::vector<uint8_t> ArchiveRecord(int n) const;
  bool SetArchiveRecord(int n, const std::vector<uint8_t>& record);
  // Every record blank, as after a complete clearing.
  void ClearArchive();

  struct ClockTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool operator==(const ClockTime&) const = default;
  };
  // False when the registers hold no valid date and time.
  bool Clock(ClockTime& time) const;
  // Sets the registers and lets the clock run.
  void SetClock(const ClockTime& time);

  int DeviceNumber() const;
  void SetDeviceNumber(int number);
  // Object name n (1..10) as UTF-8, decoded as stored (0x40 is "я", the name
  // ends at the first zero byte). Setting refuses names over 16 bytes.
  std::string ObjectName(int n) const;
  bool SetObjectName(int n, const std::string& utf8);

  struct ChannelConfig {
    int sensorCode = 0, sensorNumber = 0, sensorClass = 0, precision = 0, averaging = 1;
    bool operator==(const ChannelConfig&) const = default;
  };
  // Channel 1 or 2 (memory 4 or 5).
  ChannelConfig Channel(int channel) const;
  bool SetChannel(int channel, const ChannelConfig& config);
  // The 120-byte user sensor block at addresses 256..375.
  std::vector<uint8_t> UserSensorBlock(int channel) const;
  bool SetUserSensorBlock(int channel, const std::vector<uint8_t>& block);
  // The floating parameters of a channel: 14 offset, 18 slope, 42/46 and
  // 50/54 the adjustment points. NaN when the address is none of them.
  float Adjustment(int channel, int address) const;
  bool SetAdjustment(int channel, int address, float value);

  // Calibration factors 0..11 (0 channel 1 resistance, 4 channel 2
  // resistance, 8 voltage of both). NaN for other indexes.
  float CalibrationFactor(int index) const;
  bool SetCalibrationFactor(int index, float value);

  // Command 1 answers this value for the channel (shortest exact text)
  // instead of the drifting reading, until ClearLiveValue().
  void SetLiveValue(int channel, double value);
  void ClearLiveValue(int channel);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vks4250
