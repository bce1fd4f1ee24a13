/*
 * Walks the short items of a HID report descriptor and keeps only what per-collection report
 * lengths need: the global usage page, report size, count and id (with push and pop), the first
 * local usage before a main item, and the collection depth. A collection item at depth 0 starts a
 * new entry. Each input, output or feature item adds size times count bits to the current entry,
 * under its kind and report id. At the end each kind's longest report is turned into bytes. Bad
 * structure clears complete; running out of bytes also stops the walk.
 */
#include "hid/report_descriptor.h"

#include <algorithm>
#include <array>
#include <map>

namespace pelmora::hid {
namespace {

// Item types and tags of the short item format.
constexpr uint8_t kTypeMain = 0, kTypeGlobal = 1, kTypeLocal = 2;
constexpr uint8_t kMainInput = 0x8, kMainOutput = 0x9, kMainCollection = 0xA, kMainFeature = 0xB,
                  kMainEndCollection = 0xC;
constexpr uint8_t kGlobalUsagePage = 0x0, kGlobalReportSize = 0x7, kGlobalReportId = 0x8,
                  kGlobalReportCount = 0x9, kGlobalPush = 0xA, kGlobalPop = 0xB;
constexpr uint8_t kLocalUsage = 0x0;
constexpr uint8_t kLongItemPrefix = 0xFE;
// Real descriptors push a level or two; a deep stack means garbage.
constexpr size_t kMaxPushDepth = 32;
// Keeps sums of size x count far from overflowing.
constexpr uint64_t kMaxReportBits = uint64_t{0xFFFF} * 8;

struct Globals {
  uint16_t usagePage = 0;
  uint32_t reportSize = 0;
  uint32_t reportCount = 0;
  uint8_t reportId = 0;
};

enum Kind { kInput, kOutput, kFeature, kKindCount };

struct Accumulator {
  TopLevelCollection info;
  // Bits per report id, per report kind.
  std::array<std::map<uint8_t, uint64_t>, kKindCount> bits;
};

// Example: 20 bits under id 1 and 64 bits under id 2 give (64 + 7) / 8 + 1 = 9 bytes. No reports
// of a kind give 0.
uint16_t LengthOf(const std::map<uint8_t, uint64_t>& reports) {
  if (reports.empty()) return 0;
  uint64_t longest = 0;
  for (const auto& [id, bits] : reports) longest = std::max(longest, bits);
  const uint64_t bytes = (longest + 7) / 8 + 1;  // + the report id byte
  return static_cast<uint16_t>(std::min<uint64_t>(bytes, 0xFFFF));
}

}  // namespace

ReportDescriptorInfo ParseReportDescriptor(std::span<const uint8_t> d) {
  ReportDescriptorInfo result;
  std::vector<Accumulator> collections;
  Globals globals;
  std::vector<Globals> stack;
  bool haveUsage = false;
  uint32_t usage = 0;
  bool usageHasPage = false;  // a 4-byte usage carries its own page
  size_t depth = 0;

  size_t pos = 0;
  while (pos < d.size()) {
    const uint8_t prefix = d[pos];
    if (prefix == kLongItemPrefix) {
      // Long items carry no information we need; skip them whole.
      if (pos + 2 >= d.size() || pos + 3 + d[pos + 1] > d.size()) {
        result.complete = false;
        break;
      }
      pos += 3 + d[pos + 1];
      continue;
    }
    // Example: prefix 0x75 has size code 1, so 1 data byte, type 1 (global) and tag 7 (report
    // size). Size code 3 means 4 bytes.
    const size_t size = (prefix & 0x3) == 3 ? 4 : (prefix & 0x3);
    const uint8_t type = (prefix >> 2) & 0x3;
    const uint8_t tag = prefix >> 4;
    if (pos + 1 + size > d.size()) {
      result.complete = false;
      break;
    }
    uint32_t value = 0;
    // Data is little-endian: bytes 0x34 0x12 give 0x1234.
    for (size_t i = 0; i < size; ++i) value |= uint32_t{d[pos + 1 + i]} << (8 * i);
    pos += 1 + size;

    if (type == kTypeGlobal) {
      switch (tag) {
        case kGlobalUsagePage:
          globals.usagePage = static_cast<uint16_t>(value);
          break;
        case kGlobalReportSize:
          globals.reportSize = value;
          break;
        case kGlobalReportCount:
          globals.reportCount = value;
          break;
        case kGlobalReportId:
          // A rejected id leaves the previous id in force and does not set numberedReports.
          if (value == 0 || value > 0xFF) {
            result.complete = false;  // ids are 1-255
          } else {
            globals.reportId = static_cast<uint8_t>(value);
            result.numberedReports = true;
          }
          break;
        case kGlobalPush:
          // At the limit the push is dropped, so a later pop restores an older state or finds the
          // stack empty.
          if (stack.size() < kMaxPushDepth)
            stack.push_back(globals);
          else
            result.complete = false;
          break;
        case kGlobalPop:
          if (stack.empty()) {
            result.complete = false;
          } else {
            globals = stack.back();
            stack.pop_back();
          }
          break;
        default:
          break;
      }
    } else if (type == kTypeLocal) {
      // Only the first usage names a collection.
      if (tag == kLocalUsage && !haveUsage) {
        haveUsage = true;
        usage = value;
        // A 4-byte usage holds the page in its high half: 0xFF000001 gives page 0xFF00 and usage
        // 1, and overrides the global page.
        usageHasPage = size == 4;
      }
    } else if (type == kTypeMain) {
      switch (tag) {
        case kMainCollection:
          // Only outermost collections become entries; nested ones only raise the depth.
          if (depth == 0) {
            Accumulator top;
            top.info.usagePage = usageHasPage ? static_cast<uint16_t>(usage >> 16) : globals.usagePage;
            top.info.usage = haveUsage ? static_cast<uint16_t>(usage & 0xFFFF) : 0;
            collections.push_back(std::move(top));
          }
          ++depth;
          break;
        case kMainEndCollection:
          if (depth == 0)
            result.complete = false;
          else
            --depth;
          break;
        case kMainInput:
        case kMainOutput:
        case kMainFeature: {
          // Reports outside any collection belong to no top-level collection.
          if (depth == 0 || collections.empty()) break;
          const Kind kind = tag == kMainInput ? kInput : tag == kMainOutput ? kOutput : kFeature;
          // Unnumbered descriptors never set reportId, so all their reports add up under id 0.
          uint64_t& bits = collections.back().bits[kind][globals.reportId];
          // Example: size 8 and count 64 add 512 bits. Each addition and each running sum is
          // capped at kMaxReportBits.
          const uint64_t added =
              std::min<uint64_t>(uint64_t{globals.reportSize} * globals.reportCount, kMaxReportBits);
          bits = std::min(bits + added, kMaxReportBits);
          break;
        }
        default:
          break;
      }
      // Local items apply to the next main item only.
      haveUsage = false;
      usageHasPage = false;
    }
  }
  // An unclosed collection still yields the entries found so far.
  if (depth != 0) result.complete = false;

  for (auto& c : collections) {
    c.info.inputReportLength = LengthOf(c.bits[kInput]);
    c.info.outputReportLength = LengthOf(c.bits[kOutput]);
    c.info.featureReportLength = LengthOf(c.bits[kFeature]);
    result.collections.push_back(c.info);
  }
  return result;
}

}  // namespace pelmora::hid
