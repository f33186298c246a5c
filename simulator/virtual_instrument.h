// The virtual VKS-4250: an instrument at one address behind a
// pseudo-terminal, served on its own thread. Tests drive it in-process;
// the executable vks4250-sim publishes it for demos and manual work.
#pragma once

#include <cstdint>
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
  void AddOverride(int command, const std::string& dataPrefix, const std::string& answer,
                   int times = -1);
  void ClearOverrides();
  // The next answer is replaced by exactly these bytes, once.
  void SetRawAnswer(const std::string& bytes);
  // Pacing: every byte in either direction takes as long as on a wire at this
  // baud rate (10 bits a byte); 0 switches pacing off.
  void SetPacing(unsigned baud);
  // The line closes: the port sees its reads fail until Reopen().
  void CloseLine();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vks4250
