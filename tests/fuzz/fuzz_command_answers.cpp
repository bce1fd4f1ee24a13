// A faulty or hostile mouse answering the program's reads: the stamp read
// before an apply, the information word and identity answer read when a
// device is found, and the status answer a profile key leads to. The input
// is read in order: a flags byte (store kind, force, whether the stamp is
// stored), the profile's stamp, then each answer as its count and its bytes
// (missing bytes are zero). What the callers rely on: an answer counts only
// as far as the device returned it, a failed stamp read never skips an
// apply, and an apply that goes ahead carries a new stamp unlike the
// mouse's.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "device/answers.h"
#include "device/apply_decision.h"
#include "hid/bus.h"
#include "support/quiet_log.h"

using namespace pelmora::device;
namespace hid = pelmora::hid;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The stamp is read through the reader given; the handle only has to be there.
struct NoDevice : hid::Handle {
  bool SetFeature(std::span<const uint8_t>) override { return false; }
  int GetFeature(std::span<uint8_t>) override { return -1; }
  int ReadInput(std::span<uint8_t>, int) override { return -1; }
  const hid::CollectionInfo& Info() const override { return info; }
  hid::CollectionInfo info;
};

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  int Count() { return static_cast<int8_t>(Byte()); }  // -128..127, as GetFeature may return
  template <size_t N>
  void Fill(std::array<uint8_t, N>& bytes) {
    for (uint8_t& b : bytes) b = Byte();
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Every byte at or past `from` turned into something else.
template <size_t N>
std::array<uint8_t, N> ChangedFrom(std::array<uint8_t, N> bytes, int from) {
  for (size_t i = from < 0 ? 0 : static_cast<size_t>(from); i < N; ++i)
    bytes[i] = static_cast<uint8_t>(~bytes[i] + i);
  return bytes;
}

// The stamp check of an apply with the mouse's stamp as read.
void StampDecision(std::optional<uint16_t> read, uint16_t profileStamp, bool force, bool storable) {
  const uint16_t deviceStamp = read.value_or(0);  // what a failed read reports, as GetRandomNum does
  int stores = 0;
  uint16_t stored = 0;
  ApplyDecision decision(
      [&](uint16_t stamp) {
        ++stores;
        stored = stamp;
        return storable;
      },
      [&](const hid::HandlePtr&) { return deviceStamp; });
  ApplyJob job;
  job.handle = std::make_shared<NoDevice>();
  ApplyOutcome outcome;
  const bool write = decision.Check(job, profileStamp, force, outcome);
  Check(outcome.deviceStamp == deviceStamp);
  const bool holds = read && profileStamp != 0 && *read == profileStamp;
  Check(write == (force || !holds));
  if (!write) {
    Check(outcome.status == ApplyStatus::Skipped && stores == 0 && outcome.stamp == 0 &&
          job.apply.randomNum() == 0);
    return;
  }
  Check(outcome.stamp != 0 && outcome.stamp != deviceStamp);
  Check(stores == 1 && stored == outcome.stamp && outcome.stampStored == storable);
  Check(job.apply.randomNum() == outcome.stamp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const pelmora::fuzz::QuietLog quiet;
  Input in(data, size);
  const uint8_t flags = in.Byte();
  const int isStore = flags % 6;
  const uint16_t profileStamp = static_cast<uint16_t>(in.Byte() | in.Byte() << 8);

  // The stamp: byte 1 of each complete answer, and nothing else.
  StampAnswer low, high;
  low.count = in.Count();
  in.Fill(low.bytes);
  high.count = in.Count();
  in.Fill(high.bytes);
  const std::optional<uint16_t> stamp = DecodeStamp(low, high);
  const bool complete =
      low.count == static_cast<int>(kAnswerLength) && high.count == static_cast<int>(kAnswerLength);
  Check(stamp.has_value() == complete);
  StampAnswer lowOther = low, highOther = high;
  lowOther.bytes = ChangedFrom(low.bytes, 2);
  highOther.bytes = ChangedFrom(high.bytes, 2);
  lowOther.bytes[0] = ~low.bytes[0];
  Check(DecodeStamp(lowOther, highOther) == stamp);
  StampDecision(stamp, profileStamp, flags & 0x80, flags & 0x40);

  // The information word: bytes 14 and 15 of a whole answer.
  std::array<uint8_t, kInfoAnswerLength> info{};
  const int infoCount = in.Count();
  in.Fill(info);
  const auto word = DecodeInfoWord(info, infoCount);
  Check(word.has_value() == (infoCount >= static_cast<int>(kInfoAnswerLength)));
  std::array<uint8_t, kInfoAnswerLength> infoOther = ChangedFrom(info, 0);
  infoOther[14] = info[14];
  infoOther[15] = info[15];
  Check(DecodeInfoWord(infoOther, infoCount) == word);

  // The identity: bytes past what the device returned never count.
  std::array<uint8_t, kIdentityAnswerLength> identity{};
  const int identityCount = in.Count();
  in.Fill(identity);
  const Identity id = DecodeIdentity(isStore, identity, identityCount);
  const Identity same = DecodeIdentity(isStore, ChangedFrom(identity, identityCount), identityCount);
  Check(id.confirmed == same.confirmed && id.phoneLinkCapable == same.phoneLinkCapable);
  if (isStore == 4) {
    Check(id.confirmed && id.phoneLinkCapable && (*id.phoneLinkCapable == 0 || *id.phoneLinkCapable == 1));
  } else {
    Check(!id.phoneLinkCapable);
    if (isStore != 1 && isStore != 3) Check(id.confirmed);
  }
  // Kinds 1 and 3 read the same byte the opposite way.
  if (isStore == 1 || isStore == 3) {
    const bool one = DecodeIdentity(1, identity, identityCount).confirmed;
    const bool three = DecodeIdentity(3, identity, identityCount).confirmed;
    Check(!(one && three));
    if (identityCount < 17) Check(!one && !three);
  }

  // The profile a status answer names: one of four, from byte 6 alone.
  std::array<uint8_t, kAnswerLength> status{};
  in.Fill(status);
  const int profile = DecodeProfile(status);
  Check(profile >= 0 && profile <= 3);
  std::array<uint8_t, kAnswerLength> statusOther = ChangedFrom(status, 0);
  statusOther[6] = status[6];
  Check(DecodeProfile(statusOther) == profile);
  return 0;
}
