#pragma once
// The only way to a device: enumerate HID top-level collections, open one,
// exchange feature and input reports, and hear about arrivals and removals.
// Backends: hidraw (real devices, through hidapi and libudev) and the
// emulated bus of the simulator. Report buffers always carry the report id
// in byte 0; a short or failed transfer is reported as a failure, never
// filled in, and leaves its reason in errno (ENODEV once the device is gone,
// EIO for a short transfer).

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pelmora::hid {

inline constexpr uint16_t kUsagePageConfig = 0xFF01;  // feature report 7
inline constexpr uint16_t kUsagePageEvents = 0xFF00;  // input report 6

// One top-level collection of a HID node. A node carrying several
// collections is listed once per collection, with the same path.
struct CollectionInfo {
  std::string path;  // node path ("/dev/hidraw3", "sim:1"), shared by its collections
  uint16_t vid = 0;
  uint16_t pid = 0;
  std::string product;  // product string, UTF-8
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  // Report byte lengths including the report id byte (0 when the
  // collection has no report of that kind).
  uint16_t inputReportLength = 0;
  uint16_t outputReportLength = 0;
  uint16_t featureReportLength = 0;
  int interfaceNumber = -1;
};

enum class Access { Read, Write };

class Handle {
 public:
  virtual ~Handle() = default;
  // Sends report[0..size) as a feature report (report[0] is the id).
  virtual bool SetFeature(std::span<const uint8_t> report) = 0;
  // Reads feature report report[0] into `report`. Returns the number of
  // bytes returned including the id byte, or -1 on failure.
  virtual int GetFeature(std::span<uint8_t> report) = 0;
  // Waits up to timeoutMs (-1: forever) for an input report. Returns its
  // length, 0 on timeout, -1 when the device failed or went away.
  virtual int ReadInput(std::span<uint8_t> buffer, int timeoutMs) = 0;
  virtual const CollectionInfo& Info() const = 0;
};

using HandlePtr = std::shared_ptr<Handle>;

struct OpenResult {
  HandlePtr handle;  // null on failure
  int error = 0;     // errno of the failure (EACCES: no permission)
};

enum class ChangeKind { Arrival, Removal };

struct ChangeEvent {
  ChangeKind kind = ChangeKind::Arrival;
  uint16_t vid = 0;
  uint16_t pid = 0;
  std::string path;
  // Collections of the node; for a removal, those it had when last seen
  // (empty only when the bus never saw the node).
  std::vector<CollectionInfo> collections;

  // Events of nodes without a vendor collection are not ours.
  bool HasVendorCollection() const;
};

class Bus {
 public:
  using ChangeListener = std::function<void(const ChangeEvent&)>;

  virtual ~Bus() = default;
  virtual std::vector<CollectionInfo> Enumerate() = 0;
  virtual OpenResult Open(const CollectionInfo& collection, Access access) = 0;
  // Delivers arrivals and removals from a thread of the bus (not the
  // caller's); the listener must hand the event over to its own thread.
  // Replaces any earlier listener; an empty function stops watching.
  virtual void Watch(ChangeListener listener) = 0;
};

}  // namespace pelmora::hid
