// SPDX-License-Identifier: GPL-3.0-or-later
// The answers of the virtual instrument: request parcels, faults, and the
// accessors of its memories. The line and the thread are serving_line.cpp.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "ascii_u.h"
#include "cp1251.h"
#include "instrument_impl.h"

namespace vks4250 {
namespace {

using namespace detail;

// The year and month are shifted because std::tm counts years from 1900 and months from 0; the
// second is clamped to 59 so a leap second (tm_sec 60) never reaches the civil time.
CivilTime LocalNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return CivilTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                   std::min(tm.tm_sec, 59)};
}

// One parsed request; checksumOk false still counts as parsed, so Handle logs it and answers with
// the bad-checksum error instead of carrying it out.
struct Request {
  int address = 0;
  int command = 0;
  std::string data;
  bool checksumOk = false;
};

// A request: [0xFF] ":" address ";" command ";" [data ";"] checksum CR, the
// checksum taken over the bytes after ":" through the last ";".
bool ParseRequest(const std::string& parcel, Request& r) {
  // Anything before the first ":" (such as a leading 0xFF) is skipped, and the carriage return is
  // looked for only after the colon.
  const std::size_t colon = parcel.find(':');
  if (colon == std::string::npos) return false;
  const std::size_t cr = parcel.find('\r', colon);
  if (cr == std::string::npos) return false;
  const std::string_view body = std::string_view(parcel).substr(colon + 1, cr - colon - 1);
  // The checksum is what follows the last ";", so the data piece before it may hold further ";".
  const std::size_t lastSemi = body.rfind(';');
  if (lastSemi == std::string_view::npos) return false;
  const std::string_view checked = body.substr(0, lastSemi + 1);

  // semi1 always exists because checked ends with ";"; a second ";" is required. For body
  // "1;10;0;1;4;12345": checked is "1;10;0;1;4;", semi1 is 1, semi2 is 4.
  const std::size_t semi1 = checked.find(';');
  const std::size_t semi2 = checked.find(';', semi1 + 1);
  if (semi2 == std::string_view::npos) return false;
  long long address = 0, command = 0;
  if (!linkwire::ParseInteger(checked.substr(0, semi1), address) ||
      !linkwire::ParseInteger(checked.substr(semi1 + 1, semi2 - semi1 - 1), command))
    return false;
  // Address and command must each fit one byte, 0..255; anything else makes the parcel unparsed,
  // not a checksum error.
  if (address < 0 || address > 255 || command < 0 || command > 255) return false;
  r.address = static_cast<int>(address);
  r.command = static_cast<int>(command);
  // The data piece runs to the last ";" and may hold ";" itself.
  r.data = semi2 + 1 < checked.size()
               ? std::string(checked.substr(semi2 + 1, checked.size() - semi2 - 2))
               : std::string();
  // A checksum that is not a number still leaves the parcel parsed, only with checksumOk false.
  // With checked "1;10;0;1;4;" (size 11, semi2 4) the data is substr(5, 5), "0;1;4"; with "1;10;"
  // it is empty.
  long long checksum = 0;
  r.checksumOk = linkwire::ParseInteger(body.substr(lastSemi + 1), checksum) &&
                 checksum == linkwire::Crc16(checked);
  return true;
}

// Builds "!" address ";" data ";" checksum CR, the checksum taken over address through the last
// ";". A wrong checksum is the right one plus one, wrapping 65535 to 0; cut drops the CR.
std::string AnswerParcel(int address, const std::string& data, bool badChecksum, bool cut) {
  const std::string body = std::to_string(address) + ";" + data + ";";
  uint16_t crc = linkwire::Crc16(body);
  if (badChecksum) crc = static_cast<uint16_t>(crc + 1);
  return "!" + body + std::to_string(crc) + (cut ? "" : "\r");
}

// A block write to the archive: command 11 with memory 1 and type 4.
bool ArchiveBlockWrite(const Request& r) {
  // The data must hold three ";"-ended fields before the value. The address field is not checked,
  // only memory and type; for "0;1;4;..." memory is 1 and type is 4.
  if (r.command != 11) return false;
  // address;memory;type;value
  std::string_view rest = r.data;
  std::string_view fields[3];
  for (auto& field : fields) {
    const std::size_t semi = rest.find(';');
    if (semi == std::string_view::npos) return false;
    field = rest.substr(0, semi);
    rest.remove_prefix(semi + 1);
  }
  long long memory = 0, type = 0;
  return linkwire::ParseInteger(fields[1], memory) && linkwire::ParseInteger(fields[2], type) &&
         memory == kArchive && type == 4;
}

// Only channels 1 and 2 exist; every channel accessor below returns its empty or failed result for
// any other number.
bool ValidChannel(int channel) { return channel == 1 || channel == 2; }

// Channel 2 maps to the memory right after channel 1's; callers must check ValidChannel first.
int ChannelMemory(int channel) { return kChannel1 + channel - 1; }

// Only these six addresses hold the floating adjustment values; any other address is refused by
// Adjustment and SetAdjustment.
bool AdjustmentAddress(int address) {
  for (int a : {kAdjustOffset, kAdjustSlope, kPointR1, kPointS1, kPointR2, kPointS2})
    if (a == address) return true;
  return false;
}

// The sum is taken in size_t so address plus length cannot overflow int; the memory index is
// range-checked before kMemorySize is indexed. A zero length at the very end passes.
bool InMemory(int memory, int address, std::size_t length) {
  return memory >= 0 && memory < kMemoryCount && address >= 0 &&
         static_cast<std::size_t>(address) + length <= kMemorySize[static_cast<std::size_t>(memory)];
}

}  // namespace

// The instrument's clock starts from the host's local time, paired with the steady clock reading
// taken at the same moment.
VirtualInstrument::Impl::Impl() : core(LocalNow(), std::chrono::steady_clock::now()) {}

// An unparsable parcel returns empty with parsed false and is not logged; closeLine tells the
// serving line to drop the line after handling this request.
std::string VirtualInstrument::Impl::Handle(const std::string& parcel, LoggedRequest& request,
                                            bool& parsed, bool& closeLine) {
  closeLine = false;
  Request r;
  parsed = ParseRequest(parcel, r);
  if (!parsed) return {};
  request = LoggedRequest{r.address, r.command, r.data};

  // Everything from here runs under the mutex, so setters called from the test thread cannot
  // change faults or overrides halfway through one request.
  std::lock_guard lock(mu);
  // Logged before the address check, so requests to other addresses are recorded too.
  log.push_back(request);
  // The line goes while the request is on its way: nothing is done or said.
  if (closeAtRequest > 0 && ++requestsSeen == closeAtRequest) {
    closeAtRequest = 0;
    closeLine = true;
    return {};
  }
  // Silence and foreign addresses return nothing, and a pending raw answer stays pending for a
  // later request.
  if (r.address != address || silent) return {};

  std::string data;
  // A request with a bad checksum is neither overridden, carried out nor counted as an archive
  // write.
  if (!r.checksumOk) {
    data = ErrorAnswer(kBadChecksum);
  } else {
    bool overridden = false;
    // The first matching override in insertion order wins. times -1 never reaches zero, so it
    // stays; erase is followed by break, so the invalidated iterator is never used.
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
      if (it->command != r.command || !r.data.starts_with(it->prefix)) continue;
      data = it->answer;
      overridden = true;
      if (it->times > 0 && --it->times == 0) overrides.erase(it);
      break;
    }
    // An overridden request is answered, not carried out.
    if (!overridden) data = core.Execute(r.command, r.data, Now());
    // Counted even when an override answered it; closeLine is set but the answer is still
    // returned, so the port receives it first.
    if (closeAfterArchiveWrites > 0 && ArchiveBlockWrite(r) &&
        ++archiveWrites == closeAfterArchiveWrites) {
      closeAfterArchiveWrites = 0;
      closeLine = true;
    }
  }
  // The raw bytes replace the whole answer, noise and checksum faults included, and are used once.
  // The request has already been carried out.
  if (raw) {
    std::string bytes = std::move(*raw);
    raw.reset();
    return bytes;
  }
  // answerAddress below zero means the instrument's own address; the noise bytes go in front of
  // the parcel.
  return noise + AnswerParcel(answerAddress < 0 ? address : answerAddress, data, badChecksum, cut);
}

VirtualInstrument::VirtualInstrument() : impl_(std::make_unique<Impl>()) {}

// closeLine is discarded here, which is why Answer() alone never closes the line.
std::string VirtualInstrument::Answer(const std::string& requestParcel) {
  LoggedRequest request;
  bool parsed = false, closeLine = false;
  return impl_->Handle(requestParcel, request, parsed, closeLine);
}

// Returns a copy taken under the lock, so the caller can read it while the serving thread goes on
// logging.
std::vector<LoggedRequest> VirtualInstrument::Requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->log;
}

void VirtualInstrument::ClearRequests() {
  std::lock_guard lock(impl_->mu);
  impl_->log.clear();
}

void VirtualInstrument::SetAddress(int address) {
  std::lock_guard lock(impl_->mu);
  impl_->address = address;
}

void VirtualInstrument::SetModelCode(const std::string& c) {
  std::lock_guard lock(impl_->mu);
  impl_->core.modelCode = c;
}

void VirtualInstrument::SetSilent(bool silent) {
  std::lock_guard lock(impl_->mu);
  impl_->silent = silent;
}

void VirtualInstrument::SetNoise(const std::string& bytes) {
  std::lock_guard lock(impl_->mu);
  impl_->noise = bytes;
}

void VirtualInstrument::SetBadChecksum(bool bad) {
  std::lock_guard lock(impl_->mu);
  impl_->badChecksum = bad;
}

void VirtualInstrument::SetAnswerAddress(int address) {
  std::lock_guard lock(impl_->mu);
  impl_->answerAddress = address;
}

void VirtualInstrument::SetCutAnswer(bool cut) {
  std::lock_guard lock(impl_->mu);
  impl_->cut = cut;
}

// times 0 adds nothing; any negative count is stored as -1, meaning always.
void VirtualInstrument::AddOverride(int command, const std::string& dataPrefix,
                                    const std::string& answer, int times) {
  if (times == 0) return;
  std::lock_guard lock(impl_->mu);
  impl_->overrides.push_back({command, dataPrefix, answer, times < 0 ? -1 : times});
}

void VirtualInstrument::ClearOverrides() {
  std::lock_guard lock(impl_->mu);
  impl_->overrides.clear();
}

// Replaces any raw answer still pending.
void VirtualInstrument::SetRawAnswer(const std::string& bytes) {
  std::lock_guard lock(impl_->mu);
  impl_->raw = bytes;
}

void VirtualInstrument::SetPacing(unsigned baud) {
  std::lock_guard lock(impl_->mu);
  impl_->baud = baud;
}

// Resets the count, so n counts from this call; n <= 0 switches it off.
void VirtualInstrument::CloseLineAfterArchiveWrites(int n) {
  std::lock_guard lock(impl_->mu);
  impl_->closeAfterArchiveWrites = n > 0 ? n : 0;
  impl_->archiveWrites = 0;
}

// As with archive writes, the request count starts again from this call.
void VirtualInstrument::CloseLineAtRequest(int n) {
  std::lock_guard lock(impl_->mu);
  impl_->closeAtRequest = n > 0 ? n : 0;
  impl_->requestsSeen = 0;
}

void VirtualInstrument::SetAnswerDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(impl_->mu);
  // A negative delay is clamped to zero.
  impl_->answerDelay = std::max(delay, std::chrono::milliseconds{0});
}

void VirtualInstrument::SetObserver(Observer observer) {
  std::lock_guard lock(impl_->mu);
  impl_->observer = std::move(observer);
}

// Repeated calls add up.
void VirtualInstrument::Elapse(std::chrono::milliseconds span) {
  std::lock_guard lock(impl_->mu);
  impl_->elapsed += span;
}

std::vector<uint8_t> VirtualInstrument::Memory(int memory, int address, int length) const {
  std::lock_guard lock(impl_->mu);
  // A negative length is refused before its cast to size_t would turn it huge.
  if (length < 0 || !InMemory(memory, address, static_cast<std::size_t>(length))) return {};
  // The clock registers are advanced to the current time first, so the bytes read are up to date.
  if (memory == kClockMem) impl_->core.Mem().TickClock(impl_->Now());
  const auto& image = impl_->core.Mem().Image(memory);
  return {image.begin() + address, image.begin() + address + length};
}

// The clock is ticked before the copy so the new bytes land on current registers; ClockWritten is
// told only when the write begins inside the clock block.
bool VirtualInstrument::SetMemory(int memory, int address, const std::vector<uint8_t>& bytes) {
  std::lock_guard lock(impl_->mu);
  if (!InMemory(memory, address, bytes.size())) return false;
  auto& mem = impl_->core.Mem();
  const auto now = impl_->Now();
  if (memory == kClockMem) mem.TickClock(now);
  std::copy(bytes.begin(), bytes.end(), mem.Image(memory).begin() + address);
  if (memory == kClockMem && address < kClockBlockEnd) mem.ClockWritten(now);
  return true;
}

bool VirtualInstrument::WriteEnabled() const {
  std::lock_guard lock(impl_->mu);
  return impl_->core.writeEnabled;
}

std::vector<uint8_t> VirtualInstrument::ArchiveRecord(int n) const {
  // Record n lives at (n - 1) * kRecordSize, so record 2 starts at kRecordSize.
  if (n < 1 || n > kRecordCount) return {};
  return Memory(kArchive, (n - 1) * kRecordSize, kRecordSize);
}

bool VirtualInstrument::SetArchiveRecord(int n, const std::vector<uint8_t>& record) {
  if (n < 1 || n > kRecordCount || (record.size() != 30 && record.size() != kRecordSize))
    return false;
  // A 30-byte record is padded to full size, then SealRecord writes the record's check bytes;
  // SetMemory takes the lock.
  std::vector<uint8_t> sealed(record);
  sealed.resize(kRecordSize);
  SealRecord(sealed.data());
  return SetMemory(kArchive, (n - 1) * kRecordSize, sealed);
}

void VirtualInstrument::ClearArchive() {
  std::lock_guard lock(impl_->mu);
  impl_->core.Mem().ClearArchive();
}

bool VirtualInstrument::Clock(ClockTime& time) const {
  std::lock_guard lock(impl_->mu);
  auto& mem = impl_->core.Mem();
  // Ticked first so the time read is current; on false, time is left untouched.
  mem.TickClock(impl_->Now());
  CivilTime t;
  if (!mem.ClockTime(t)) return false;
  time = ClockTime{t.year, t.month, t.day, t.hour, t.minute, t.second};
  return true;
}

void VirtualInstrument::SetClock(const ClockTime& time) {
  std::lock_guard lock(impl_->mu);
  impl_->core.Mem().SetClockTime(
      CivilTime{time.year, time.month, time.day, time.hour, time.minute, time.second},
      impl_->Now());
}

int VirtualInstrument::DeviceNumber() const {
  std::lock_guard lock(impl_->mu);
  // The device number is a word at kDeviceNumber in kObjects.
  return GetWord(impl_->core.Mem().Image(kObjects), kDeviceNumber);
}

void VirtualInstrument::SetDeviceNumber(int number) {
  std::lock_guard lock(impl_->mu);
  // The number is cut to 16 bits.
  PutWord(impl_->core.Mem().Image(kObjects), kDeviceNumber, static_cast<uint16_t>(number));
}

std::string VirtualInstrument::ObjectName(int n) const {
  if (n < 1 || n > kObjectCount) return {};
  const auto bytes = Memory(kObjects, ObjectNameAddress(n), kObjectNameSize);
  std::string name;
  for (uint8_t b : bytes) {
    // The name ends at the first zero byte; a 0x40 byte is read as 0xFF, the stored form of "я",
    // so a real "@" comes back as "я" too.
    if (b == 0) break;
    name += static_cast<char>(b == 0x40 ? 0xFF : b);  // the instrument keeps "я" as 0x40
  }
  return linkwire::Cp1251ToUtf8(name);
}

bool VirtualInstrument::SetObjectName(int n, const std::string& utf8) {
  // Encoded first so the limit counts stored bytes: 16 Cyrillic letters are 32 UTF-8 bytes but 16
  // bytes here, and are accepted.
  const std::string name = linkwire::Utf8ToCp1251(utf8);
  if (n < 1 || n > kObjectCount || name.size() > kObjectNameSize) return false;
  // The unused tail is zero-filled, clearing any longer earlier name.
  std::vector<uint8_t> bytes(kObjectNameSize, 0);
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<uint8_t>(name[i]);
    bytes[i] = b == 0xFF ? 0x40 : b;
  }
  return SetMemory(kObjects, ObjectNameAddress(n), bytes);
}

VirtualInstrument::ChannelConfig VirtualInstrument::Channel(int channel) const {
  // An invalid channel gives a default config, averaging 1.
  if (!ValidChannel(channel)) return {};
  const auto b = Memory(ChannelMemory(channel), 0, kAveraging + 1);
  return ChannelConfig{b[kSensorCode], b[kSensorNumber], b[kSensorClass], b[kPrecision],
                       b[kAveraging]};
}

bool VirtualInstrument::SetChannel(int channel, const ChannelConfig& c) {
  if (!ValidChannel(channel)) return false;
  // Writes straight into the image under the lock; each field is cut to one byte without a range
  // check.
  std::lock_guard lock(impl_->mu);
  auto& b = impl_->core.Mem().Image(ChannelMemory(channel));
  b[kSensorCode] = static_cast<uint8_t>(c.sensorCode);
  b[kSensorNumber] = static_cast<uint8_t>(c.sensorNumber);
  b[kSensorClass] = static_cast<uint8_t>(c.sensorClass);
  b[kPrecision] = static_cast<uint8_t>(c.precision);
  b[kAveraging] = static_cast<uint8_t>(c.averaging);
  return true;
}

std::vector<uint8_t> VirtualInstrument::UserSensorBlock(int channel) const {
  if (!ValidChannel(channel)) return {};
  return Memory(ChannelMemory(channel), kUserBlock, kUserBlockSize);
}

bool VirtualInstrument::SetUserSensorBlock(int channel, const std::vector<uint8_t>& block) {
  // The block must be exactly kUserBlockSize bytes.
  return ValidChannel(channel) && block.size() == kUserBlockSize &&
         SetMemory(ChannelMemory(channel), kUserBlock, block);
}

float VirtualInstrument::Adjustment(int channel, int address) const {
  if (!ValidChannel(channel) || !AdjustmentAddress(address))
    return std::numeric_limits<float>::quiet_NaN();
  // Four bytes decoded as a float from offset 0 of the slice.
  return GetFloat(Memory(ChannelMemory(channel), address, 4), 0);
}

bool VirtualInstrument::SetAdjustment(int channel, int address, float value) {
  if (!ValidChannel(channel) || !AdjustmentAddress(address)) return false;
  std::vector<uint8_t> bytes(4);
  PutFloat(bytes, 0, value);
  return SetMemory(ChannelMemory(channel), address, bytes);
}

float VirtualInstrument::CalibrationFactor(int index) const {
  // NaN for an index outside 0..kFactorCount-1.
  if (index < 0 || index >= kFactorCount) return std::numeric_limits<float>::quiet_NaN();
  std::lock_guard lock(impl_->mu);
  return impl_->core.factors[static_cast<std::size_t>(index)];
}

bool VirtualInstrument::SetCalibrationFactor(int index, float value) {
  if (index < 0 || index >= kFactorCount) return false;
  std::lock_guard lock(impl_->mu);
  impl_->core.factors[static_cast<std::size_t>(index)] = value;
  return true;
}

void VirtualInstrument::SetLiveValue(int channel, double value) {
  if (!ValidChannel(channel)) return;
  std::lock_guard lock(impl_->mu);
  // Channel n is stored at index n - 1.
  impl_->core.pinned[static_cast<std::size_t>(channel - 1)] = value;
}

void VirtualInstrument::ClearLiveValue(int channel) {
  if (!ValidChannel(channel)) return;
  std::lock_guard lock(impl_->mu);
  // Resetting the pinned value ends the override set by SetLiveValue.
  impl_->core.pinned[static_cast<std::size_t>(channel - 1)].reset();
}

}  // namespace vks4250
