#pragma once
// Discovery: owns the supported-device table, finds its devices among the
// HID collections of a bus, opens their configuration (0xFF01, write) and
// event (0xFF00, read) collections, confirms each device's identity by its
// protocol family and keeps the presence state up to date on arrivals and
// removals. Rows are addressed by index. Runs on the main thread only.

#include <string>
#include <utility>
#include <vector>

#include "device/device_table.h"
#include "hid/bus.h"

namespace pelmora::device {

struct ChipItem {
  int slot = 0;  // device row index
  std::string ChipString;
  int flag = 0;
};

class FindDev {
 public:
  // At most this many collections are looked at per discovery.
  static constexpr size_t kMaxScanEntries = 100;

  // `dataRoot` is the folder holding "res" (the current directory in the
  // program, a temporary folder in tests).
  explicit FindDev(hid::Bus& bus, std::string dataRoot = ".");

  // Unpacks res/Home/Icons/Ndevice.zip, rebuilds the table from its
  // Ndevice.json and scans for every row's device. A missing archive or a
  // malformed list keeps the table in place; the scan always runs.
  void LoadDeviceList();

  // 1 when the row's device was found, its identity confirmed and both
  // collections opened. Fills Exist, DevPath, the handles, CfgCaps, InfoWord
  // and PhoneLinkCapable. On 0 the row is absent and holds no handles.
  int Discover(size_t row);

  // Arrival or removal of a HID node. 1 when a row changed state.
  int OnDeviceChange(const hid::ChangeEvent& event);
  int OnArrival(const hid::ChangeEvent& event);
  int OnRemoval(const hid::ChangeEvent& event);

  // (VID, PID) of the last arrival.
  std::pair<int, int> GetFindDevID() const { return findDevID_; }

  const std::vector<DeviceEntry>& Devices() const { return table_; }
  size_t RowCount() const { return table_.size(); }
  const DeviceEntry& Row(size_t index) const { return table_.at(index); }
  const std::vector<std::string>& DevTypeList() const { return devTypeList_; }
  const std::vector<ChipItem>& ChipList() const { return chipList_; }
  // Copies of the rows found present, at most one per ChipString. The
  // copies carry no handles (the table rows own them); their Exist flag marks
  // a copy claimed by a present row during removal handling.
  const std::vector<DeviceEntry>& FoundList() const { return foundList_; }
  bool Loaded() const { return loaded_; }

  // A node of a supported device that is plugged in but may not be opened
  // (no permission: the udev rule is missing), or empty. Tries the nodes of
  // absent rows afresh, so it answers for the moment it is asked.
  std::string FindDeniedNode();

 private:
  void UnpackAndRebuild();
  bool RebuildTable(const std::string& jsonPath);
  void AddFound(const DeviceEntry& row);
  bool ConfirmIdentity(DeviceEntry& row);
  void ReadInfoWord(DeviceEntry& row);
  // Forgets the row's device: absent, no handles, no path.
  void MarkAbsent(DeviceEntry& row);
  // Events of nodes that carry no vendor collection are not ours.
  static bool IsOurs(const hid::ChangeEvent& event);

  hid::Bus& bus_;
  std::string dataRoot_;
  std::vector<DeviceEntry> table_;
  std::vector<std::string> devTypeList_;
  std::vector<ChipItem> chipList_;
  std::vector<DeviceEntry> foundList_;
  std::pair<int, int> findDevID_{0, 0};
  bool loaded_ = false;
};

}  // namespace pelmora::device
