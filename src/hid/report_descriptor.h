#pragma once
// Reads a HID report descriptor far enough to tell, per top-level
// collection, its usage and the longest input, output and feature report.
// The descriptor comes from the device: every length and nesting level is
// checked, and a truncated or garbled descriptor yields what could be read
// before the damage (with `complete` false), never a crash.

#include <cstdint>
#include <span>
#include <vector>

namespace pelmora::hid {

struct TopLevelCollection {
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  // Longest report of each kind in bytes, including the report id byte
  // (counted also for unnumbered reports, where it is 0); 0 when none.
  uint16_t inputReportLength = 0;
  uint16_t outputReportLength = 0;
  uint16_t featureReportLength = 0;
};

struct ReportDescriptorInfo {
  std::vector<TopLevelCollection> collections;
  // True when the descriptor declares report ids: input reports then start
  // with the id; otherwise the node delivers the bare report data.
  bool numberedReports = false;
  // False when the descriptor ended inside an item or was otherwise malformed.
  bool complete = true;
};

ReportDescriptorInfo ParseReportDescriptor(std::span<const uint8_t> descriptor);

}  // namespace pelmora::hid
