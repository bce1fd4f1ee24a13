#include "hid/hidraw_bus.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <libudev.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hid/hidraw_handle.h"
#include "hid/hidraw_monitor.h"
#include "hid/report_descriptor.h"
#include "hid/wide_text.h"
#include "log/log.h"

namespace pelmora::hid {
namespace {

// The kernel's limit for a report descriptor.
constexpr size_t kMaxDescriptorSize = 4096;

// The node's report descriptor from sysfs (readable without access to the
// node itself). Empty when it cannot be read.
std::vector<uint8_t> ReadNodeDescriptor(const std::string& devnode) {
  const auto slash = devnode.rfind('/');
  const std::string name = devnode.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  const std::string path = "/sys/class/hidraw/" + name + "/device/report_descriptor";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::vector<uint8_t> bytes(kMaxDescriptorSize);
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  return bytes;
}

// The collections of one node: identity from hidapi, the list of top-level
// collections and their report lengths from the descriptor. hidapi 0.13
// also lists nested collections that carry a usage; the descriptor tells
// which are top-level.
void AddNode(const std::vector<const hid_device_info*>& entries, std::vector<CollectionInfo>& out) {
  const hid_device_info& first = *entries.front();
  CollectionInfo base;
  base.path = first.path;
  base.vid = first.vendor_id;
  base.pid = first.product_id;
  base.product = WideToUtf8(first.product_string);
  base.interfaceNumber = first.interface_number;

  const std::vector<uint8_t> descriptor = ReadNodeDescriptor(base.path);
  const ReportDescriptorInfo parsed = ParseReportDescriptor(descriptor);
  if (!parsed.complete)
    log::Warning("report descriptor of %s is malformed; using what could be read", base.path.c_str());
  if (!parsed.collections.empty()) {
    for (const TopLevelCollection& c : parsed.collections) {
      CollectionInfo info = base;
      info.usagePage = c.usagePage;
      info.usage = c.usage;
      info.inputReportLength = c.inputReportLength;
      info.outputReportLength = c.outputReportLength;
      info.featureReportLength = c.featureReportLength;
      out.push_back(std::move(info));
    }
    return;
  }
  log::Warning("no report descriptor for %s; report lengths unknown", base.path.c_str());
  for (const hid_device_info* e : entries) {
    CollectionInfo info = base;
    info.usagePage = e->usage_page;
    info.usage = e->usage;
    out.push_back(std::move(info));
  }
}

// hidapi turns the sysfs strings (UTF-8) into wide text with mbstowcs, which
// follows the calling thread's LC_CTYPE: in the "C" locale a non-ASCII
// product name comes back empty and the device-list match by name fails.
// The enumerating thread reads in UTF-8 for the scope of this object; the
// process locale is left alone.
class Utf8CharacterTypeScope {
 public:
  Utf8CharacterTypeScope() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {
    if (utf8_) previous_ = uselocale(utf8_);
  }
  ~Utf8CharacterTypeScope() {
    if (!utf8_) return;
    uselocale(previous_);
    freelocale(utf8_);
  }
  Utf8CharacterTypeScope(const Utf8CharacterTypeScope&) = delete;
  Utf8CharacterTypeScope& operator=(const Utf8CharacterTypeScope&) = delete;

 private:
  locale_t utf8_;
  locale_t previous_ = nullptr;
};

// Runs hid_enumerate and groups its entries by node; `onlyPath` keeps one node.
std::vector<CollectionInfo> EnumerateNodes(uint16_t vid, uint16_t pid, const std::string* onlyPath) {
  std::vector<std::vector<const hid_device_info*>> nodes;
  std::vector<CollectionInfo> out;
  std::lock_guard lock(HidapiGlobalLock());
  Utf8CharacterTypeScope utf8;
  hid_device_info* list = hid_enumerate(vid, pid);
  for (const hid_device_info* e = list; e; e = e->next) {
    if (!e->path || (onlyPath && *onlyPath != e->path)) continue;
    auto node = std::find_if(nodes.begin(), nodes.end(), [e](const auto& entries) {
      return std::strcmp(entries.front()->path, e->path) == 0;
    });
    if (node == nodes.end())
      nodes.push_back({e});
    else
      node->push_back(e);
  }
  for (const auto& entries : nodes) AddNode(entries, out);
  hid_free_enumeration(list);
  return out;
}

bool ParseHidId(udev_device* hidraw, uint16_t& vid, uint16_t& pid) {
  udev_device* parent = udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
  const char* id = parent ? udev_device_get_property_value(parent, "HID_ID") : nullptr;
  unsigned bus = 0, v = 0, p = 0;
  if (!id || std::sscanf(id, "%x:%x:%x", &bus, &v, &p) != 3 || v > 0xFFFF || p > 0xFFFF) return false;
  vid = static_cast<uint16_t>(v);
  pid = static_cast<uint16_t>(p);
  return true;
}

}  // namespace

HidrawBus::HidrawBus() = default;

HidrawBus::~HidrawBus() {
  std::lock_guard lock(watchMutex_);
  monitor_.reset();
}

std::vector<CollectionInfo> HidrawBus::Enumerate() {
  std::vector<CollectionInfo> all = EnumerateNodes(0, 0, nullptr);
  Remember(all);
  return all;
}

void HidrawBus::Remember(const std::vector<CollectionInfo>& collections) {
  std::map<std::string, std::vector<CollectionInfo>> byNode;
  for (const CollectionInfo& c : collections) byNode[c.path].push_back(c);
  std::lock_guard lock(knownMutex_);
  // Nodes missing from this list are kept: their removal may still be on its way.
  for (auto& [path, list] : byNode) known_[path] = std::move(list);
}

OpenResult HidrawBus::Open(const CollectionInfo& collection, Access mode) {
  (void)mode;  // hidraw nodes are always opened read-write
  const char* path = collection.path.c_str();
  // Checked first so that a missing permission is reported as such.
  if (access(path, R_OK | W_OK) != 0) {
    const int error = errno;
    log::Warning("cannot open %s: %s", path, std::strerror(error));
    return {nullptr, error};
  }
  hid_device* device = nullptr;
  int error = 0;
  std::string text;
  {
    std::lock_guard lock(HidapiGlobalLock());
    errno = 0;
    device = hid_open_path(path);
    error = errno;
    if (!device) text = HidapiErrorText(nullptr);
  }
  if (!device) {
    if (error == 0) error = EIO;
    log::Warning("cannot open %s: %s", path, text.c_str());
    return {nullptr, error};
  }
  const std::vector<uint8_t> descriptor = ReadNodeDescriptor(collection.path);
  // Without a descriptor assume numbered reports, as the vendor collections use.
  const bool numbered = descriptor.empty() || ParseReportDescriptor(descriptor).numberedReports;
  return {std::make_shared<HidrawHandle>(device, collection, numbered), 0};
}

void HidrawBus::Watch(ChangeListener listener) {
  std::lock_guard lock(watchMutex_);
  if (monitor_ && monitor_->OnMonitorThread()) {
    log::Error("hid bus: Watch called from its own listener; ignored");
    return;
  }
  monitor_.reset();
  if (!listener) return;
  monitor_ = HidrawMonitor::Start(
      [this, listener = std::move(listener)](const std::string& action, udev_device* device) {
        OnUevent(action, device, listener);
      });
}

void HidrawBus::OnUevent(const std::string& action, udev_device* device, const ChangeListener& listener) {
  const char* node = udev_device_get_devnode(device);
  if (!node) return;
  ChangeEvent event;
  event.path = node;
  if (action == "add") {
    event.kind = ChangeKind::Arrival;
    const bool known = ParseHidId(device, event.vid, event.pid);
    event.collections = EnumerateNodes(event.vid, event.pid, &event.path);
    if (!known && !event.collections.empty()) {
      event.vid = event.collections.front().vid;
      event.pid = event.collections.front().pid;
    }
    Remember(event.collections);
  } else if (action == "remove") {
    event.kind = ChangeKind::Removal;
    {
      std::lock_guard lock(knownMutex_);
      auto it = known_.find(event.path);
      if (it != known_.end()) {
        event.collections = std::move(it->second);
        known_.erase(it);
      }
    }
    if (!event.collections.empty()) {
      event.vid = event.collections.front().vid;
      event.pid = event.collections.front().pid;
    } else {
      ParseHidId(device, event.vid, event.pid);
    }
  } else {
    return;
  }
  listener(event);
}

}  // namespace pelmora::hid
