#pragma once
// ApplyThd: writes a profile into a mouse on its own thread, one apply at a
// time under the process-wide apply lock. Family-4 mice get the memory image
// (refused, with nothing sent, when it does not fit); older families their
// command sequence. Progress and the end reach the caller through
// ApplyObserver, called on the apply thread.

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/mouse_apply4th.h"
#include "hid/bus.h"

namespace pelmora::device {

enum class ApplyStatus {
  Done,
  TransferFailed,  // a block failed; the blocks before it stay programmed
  Unplugged,       // the mouse went away during the write
  VerifyFailed,    // bytes read back wrong twice; the addresses are in the outcome
  TooLarge,        // the image does not fit the mouse: nothing sent
  Unencodable,     // a macro cannot be stored: nothing sent
  NoDevice,        // no handle to write through: nothing sent
  Skipped,         // the mouse already holds the profile: nothing written
};
const char* ApplyStatusText(ApplyStatus status);
// The write began and stopped: the mouse may hold part of the new image.
bool PartlyWritten(ApplyStatus status);

struct ApplyOutcome {
  ApplyStatus status = ApplyStatus::Done;
  int blocksSent = 0;
  int blocksTotal = 0;
  int bytesSent = 0;
  std::string reason;  // empty when done
  bool differential = false;         // only the bytes that changed were written
  int blocksRewritten = 0;           // blocks that read back wrong once (verified writes)
  std::vector<uint16_t> mismatched;  // addresses that stayed wrong (VerifyFailed)
  // The stamp check before the write (family 4, see apply_decision.h).
  uint16_t deviceStamp = 0;  // stamp read from the mouse
  uint16_t stamp = 0;        // stamp written with this apply (0: none)
  bool stampStored = false;  // the new stamp went into the profile file
  bool deviceStampRead = false;  // deviceStamp holds what the check read
  bool ok() const { return status == ApplyStatus::Done; }
};

class ApplyObserver {
 public:
  virtual ~ApplyObserver() = default;
  // Percent 0-100 after each block, then 100 (done) or 0 (failed).
  virtual void OnProgress(int percent) = 0;
  // The image does not fit or cannot be encoded; the user is to be told.
  virtual void OnRefused(const ApplyOutcome& outcome) = 0;
  // Always the last call of an apply (the progress window closes).
  virtual void OnFinished(const ApplyOutcome& outcome) = 0;
};

struct ApplyJob {
  int family = 4;                // IsStore of the selected row
  hid::HandlePtr handle;         // the row's configuration handle: memory protocol
  hid::HandlePtr currentHandle;  // the current device handle: finish, older families
  MouseApply4th apply;           // snapshot of the apply object
  // Model folder name: the image last written is kept under it, and a mouse
  // that still holds it gets only the bytes that changed. Empty: always the
  // whole image.
  std::string imageCacheKey;
  bool writeWhole = false;  // the whole image even to a mouse that holds the kept one
  bool verify = false;      // read every written block back
  // Runs under the apply lock before anything is written; may change the
  // job (the stamp) and fill the outcome. False: nothing is written and
  // the outcome is reported as it stands.
  std::function<bool(ApplyJob& job, ApplyOutcome& outcome)> prepare;
  // Runs under the apply lock after a write, before the observer hears
  // that the apply finished.
  std::function<void(const ApplyOutcome& outcome)> written;
  // Runs last, whatever happened, under the apply lock before the observer
  // hears the outcome (the owner's file saves end here).
  std::function<void()> settle;
};

// The thread body, on the caller's thread: waits for the apply lock,
// writes, reports to the observer and returns what happened.
ApplyOutcome RunApply(ApplyJob job, ApplyObserver& observer);

class ApplyThd {
 public:
  // Starts the apply thread; the observer must outlive it.
  ApplyThd(ApplyJob job, ApplyObserver& observer);
  ~ApplyThd();  // waits for the apply to end
  ApplyThd(const ApplyThd&) = delete;
  ApplyThd& operator=(const ApplyThd&) = delete;

  void Wait();
  // Valid after Wait().
  const ApplyOutcome& outcome() const { return outcome_; }

 private:
  ApplyJob job_;
  ApplyOutcome outcome_;
  std::thread thread_;
};

}  // namespace pelmora::device
