/*
 * Keeps the supported-device table and the presence of each row. The table starts from built-in
 * rows and is replaced by the list unpacked from the archive; Discover then enumerates the bus,
 * opens a row's event and configuration collections and asks the row's protocol family to confirm
 * it. LoadDeviceList, OnArrival and OnRemoval all go through Discover and rebuild or update
 * foundList_, the handle-free copies of present rows. Discover also saves, moves and restores the
 * current handle, so a row's re-open or loss carries over to whatever uses that handle.
 */
#include "device/find_dev.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "device/answers.h"
#include "device/commands.h"
#include "device/device_archive.h"
#include "device/device_settings.h"
#include "device/protocol_family.h"
#include "log/log.h"
#include "platform/atomic_file.h"

namespace pelmora::device {

namespace {

// Placed in byte 0 of every feature report read here.
constexpr uint8_t kConfigReportId = 7;

}  // namespace

// Until a list loads, the table holds the built-in rows and the type list four fixed names.
FindDev::FindDev(hid::Bus& bus, std::string dataRoot)
    : bus_(bus),
      dataRoot_(std::move(dataRoot)),
      table_(BuiltInRows()),
      devTypeList_{"Mouse", "Keyboard", "Pad", "Headphone"} {}

void FindDev::LoadDeviceList() {
  UnpackAndRebuild();

  // Initial presence scan.
  foundList_.clear();
  // Placeholder rows are never probed.
  for (size_t i = 0; i < table_.size(); ++i) {
    if (table_[i].IsPlaceholder()) continue;
    if (Discover(i) == 1) AddFound(table_[i]);
  }
  // Copies start with Exist 0; OnRemoval uses the flag to match a copy to a row's previous state.
  for (DeviceEntry& copy : foundList_) copy.Exist = 0;
  log::Info("Device scan: %zu rows, %zu found", table_.size(), foundList_.size());
}

void FindDev::UnpackAndRebuild() {
  const std::string iconsDir = dataRoot_ + "/res/Home/Icons";
  DeviceArchive archive;
  int err =
      archive.Open(iconsDir + "/Ndevice.zip", ArchivePassword(dataRoot_ + "/" + std::string(kSettingsFile)));
  if (err != 0) {
    log::Error("Unzip failed!err=%d", err);
    return;
  }
  int count = 0;
  err = archive.ItemCount(count);
  if (err != 0) {
    log::Error("Unzip failed!err=%d", err);
    return;
  }
  log::Info("Start Unzip...");
  for (int i = 0; i < count; ++i) {
    // Items that fail to extract are skipped; the list is re-read after each extracted item, so
    // the last list that parses wins.
    if (archive.Extract(i, iconsDir) != DeviceArchive::Extracted::Ok) continue;
    // The archive carries the list; the table is rebuilt after each item.
    RebuildTable(iconsDir + "/Ndevice.json");
  }
}

bool FindDev::RebuildTable(const std::string& jsonPath) {
  std::string text;
  if (!platform::ReadFile(jsonPath, text)) {
    log::Warning("Device list %s cannot be read", jsonPath.c_str());
    return false;
  }
  std::vector<DeviceEntry> rows;
  std::string error;
  if (!ParseDeviceList(text, rows, error)) {
    log::Error("Device list %s rejected, the table stays as it was: %s", jsonPath.c_str(), error.c_str());
    return false;
  }

  // The table is replaced whole; the type list is rebuilt from the new rows in first-seen order.
  table_ = std::move(rows);
  devTypeList_.clear();
  // The chip list keeps the entries of the first list that was loaded.
  const bool firstLoad = !loaded_;
  // The chip list is filled only on the first successful load, one item per ChipString with slot
  // and flag 0; later loads leave it unchanged.
  if (firstLoad) chipList_.clear();
  for (const DeviceEntry& row : table_) {
    if (std::find(devTypeList_.begin(), devTypeList_.end(), row.DevTypeString) == devTypeList_.end())
      devTypeList_.push_back(row.DevTypeString);
    if (firstLoad && std::none_of(chipList_.begin(), chipList_.end(),
                                  [&](const ChipItem& c) { return c.ChipString == row.ChipString; }))
      chipList_.push_back({0, row.ChipString, 0});
  }
  loaded_ = true;
  return true;
}

void FindDev::AddFound(const DeviceEntry& row) {
  // One copy per ChipString: when two present rows share it, the first row scanned is the one
  // kept.
  const bool known = std::any_of(foundList_.begin(), foundList_.end(),
                                 [&](const DeviceEntry& f) { return f.ChipString == row.ChipString; });
  if (known) return;
  DeviceEntry copy = row;
  // Handles are dropped from the copy so the table row stays the only holder.
  copy.hDevWr.reset();
  copy.hDevRd.reset();
  foundList_.push_back(std::move(copy));
}

void FindDev::MarkAbsent(DeviceEntry& row) {
  row.Exist = 0;
  row.DevPath.clear();
  row.hDevWr.reset();
  row.hDevRd.reset();
}

int FindDev::Discover(size_t index) {
  if (index >= table_.size()) return 0;
  DeviceEntry& row = table_[index];

  // Whatever the outcome, the handles the row held so far are closed.
  const hid::HandlePtr previousWr = row.hDevWr;
  const hid::HandlePtr previousCurrent = CurrentHandle();
  MarkAbsent(row);

  const std::vector<hid::CollectionInfo> collections = bus_.Enumerate();
  // Only the first kMaxScanEntries collections are examined.
  const size_t limit = std::min(collections.size(), kMaxScanEntries);
  hid::HandlePtr wr;
  hid::HandlePtr rd;
  for (size_t i = 0; i < limit; ++i) {
    const hid::CollectionInfo& c = collections[i];
    if (c.vid != row.Vid || c.pid != row.Pid) continue;
    // With DevCmpStr 1 the product name must also match, ignoring case.
    if (row.DevCmpStr == 1 && !EqualsIgnoreCase(c.product, row.DevName)) continue;

    if (c.usagePage == hid::kUsagePageEvents && c.usage == 1) {
      row.CfgCaps = c;
      // A failed open logs and leaves the handle null, so the row cannot become present from this
      // collection.
      hid::OpenResult opened = bus_.Open(c, hid::Access::Read);
      if (!opened.handle)
        log::Warning("Cannot open %s for reading: %s", c.path.c_str(), std::strerror(opened.error));
      rd = std::move(opened.handle);
    } else if (c.usagePage == hid::kUsagePageConfig && c.usage == 1) {
      hid::OpenResult opened = bus_.Open(c, hid::Access::Write);
      if (!opened.handle)
        log::Warning("Cannot open %s for writing: %s", c.path.c_str(), std::strerror(opened.error));
      wr = std::move(opened.handle);
    } else {
      continue;
    }
    // wr and rd persist across iterations, so the row becomes present once both a readable event
    // collection and a writable configuration collection of this VID/PID are open.
    if (!wr || !rd) continue;

    row.Exist = 1;
    row.DevPath = wr->Info().path;
    row.hDevRd = rd;
    row.hDevWr = wr;
    // Non-mouse rows become the current device before their info word is read; mice skip both.
    if (row.DevType != kDevMouse) {
      SetCurrentHandle(wr);
      ReadInfoWord(row);
    }
    if (ConfirmIdentity(row)) {
      // A re-opened device keeps serving as the current device.
      if (previousWr && previousCurrent == previousWr && row.DevType == kDevMouse) SetCurrentHandle(wr);
      return 1;
    }
    // Identity refused: close this pair and look further.
    if (row.DevType != kDevMouse) SetCurrentHandle(previousCurrent);
    MarkAbsent(row);
    wr.reset();
    rd.reset();
  }

  // Not found: a current handle to the forgotten device is dropped too.
  if (previousWr && CurrentHandle() == previousWr) SetCurrentHandle(nullptr);
  return 0;
}

std::string FindDev::FindDeniedNode() {
  for (const hid::CollectionInfo& c : bus_.Enumerate()) {
    // Only vendor configuration and event collections are tried.
    if (c.usagePage != hid::kUsagePageConfig && c.usagePage != hid::kUsagePageEvents) continue;
    bool supported = false, open = false;
    for (const DeviceEntry& row : table_) {
      supported = supported || (row.Vid == c.vid && row.Pid == c.pid);
      open = open || (row.Exist && row.DevPath == c.path);
    }
    // Nodes of unsupported VID/PID, or already open by a present row, are skipped.
    if (!supported || open) continue;
    // Each node is opened in the mode Discover would use; only EACCES or EPERM counts as denied,
    // other open errors are passed over.
    const hid::Access mode = c.usagePage == hid::kUsagePageConfig ? hid::Access::Write : hid::Access::Read;
    const hid::OpenResult opened = bus_.Open(c, mode);
    if (!opened.handle && (opened.error == EACCES || opened.error == EPERM)) return c.path;
  }
  return {};
}

void FindDev::ReadInfoWord(DeviceEntry& row) {
  std::array<uint8_t, kInfoAnswerLength> report{};
  report[0] = kConfigReportId;
  const int n = row.hDevWr->GetFeature(report);
  // On a failed decode InfoWord keeps its previous value.
  if (const auto word = DecodeInfoWord(report, n))
    row.InfoWord = *word;
  else
    log::Warning("Device %s: info read failed", row.DevName.c_str());
}

bool FindDev::ConfirmIdentity(DeviceEntry& row) {
  const ProtocolFamily& family = FamilyOf(row.IsStore);
  // Families that ask no identity confirm every row.
  if (!family.AsksIdentity()) return true;
  std::array<uint8_t, kIdentityAnswerLength> report{};
  report[0] = kConfigReportId;
  const int n = row.hDevWr->GetFeature(report);
  const Identity identity = family.DecodeIdentity(report, n);
  // PhoneLinkCapable is changed only when the family returned a value for it.
  if (identity.phoneLinkCapable) row.PhoneLinkCapable = *identity.phoneLinkCapable;
  return identity.confirmed;
}

bool FindDev::IsOurs(const hid::ChangeEvent& event) {
  // Events without VID and PID are never ours.
  if (event.vid == 0 && event.pid == 0) return false;
  // A removed node can no longer be asked for its collections.
  if (event.kind == hid::ChangeKind::Removal && event.collections.empty()) return true;
  return event.HasVendorCollection();
}

int FindDev::OnDeviceChange(const hid::ChangeEvent& event) {
  return event.kind == hid::ChangeKind::Arrival ? OnArrival(event) : OnRemoval(event);
}

int FindDev::OnArrival(const hid::ChangeEvent& event) {
  if (!IsOurs(event)) return 0;
  // The arrival's IDs are recorded even when no row matches.
  findDevID_ = {event.vid, event.pid};

  int result = 0;
  foundList_.clear();
  for (size_t i = 0; i < table_.size(); ++i) {
    DeviceEntry& row = table_[i];
    if (row.IsPlaceholder()) continue;
    // Rows already present are copied without reprobing; only absent rows with the arriving
    // VID/PID are discovered, and only their success sets the result.
    if (row.Exist == 1) {
      AddFound(row);
    } else if (row.Vid == event.vid && row.Pid == event.pid && Discover(i) == 1) {
      result = 1;
      AddFound(row);
    }
  }
  for (DeviceEntry& copy : foundList_) copy.Exist = 0;
  return result;
}

int FindDev::OnRemoval(const hid::ChangeEvent& event) {
  if (!IsOurs(event)) return 0;

  int result = 0;
  // Only present rows with the removed VID/PID are rediscovered; any such row sets the result,
  // even when its device is still there.
  for (size_t i = 0; i < table_.size(); ++i) {
    DeviceEntry& row = table_[i];
    if (row.IsPlaceholder() || row.Vid != event.vid || row.Pid != event.pid || row.Exist != 1) continue;
    result = 1;
    const bool stillThere = Discover(i) == 1;
    // Discover left the row absent without handles when it is gone.
    const int fromState = stillThere ? 0 : 1;
    if (!stillThere) {
      // InfoWord goes back to unread so a later discovery does not show the old value.
      row.InfoWord = kInfoWordUnread;
      log::Info("remove Device i = %zu", i);
    }
    auto copy = std::find_if(foundList_.begin(), foundList_.end(), [&](const DeviceEntry& f) {
      return f.ChipString == row.ChipString && f.Exist == fromState;
    });
    if (copy != foundList_.end()) copy->Exist = stillThere ? 1 : 0;
  }
  return result;
}

}  // namespace pelmora::device
