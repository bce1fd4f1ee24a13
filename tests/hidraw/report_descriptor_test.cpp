#include "hid/report_descriptor.h"

#include <gtest/gtest.h>

#include <random>

#include "hidraw/descriptors.h"

namespace pelmora::hid {
namespace {

using Bytes = std::vector<uint8_t>;

// A keyboard with a LED output report, plus a consumer collection with two
// report ids of different lengths.
const Bytes kKeyboardAndConsumer = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01,  // Generic Desktop, Keyboard, Application
    0x85, 0x01,                          //   Report ID 1
    0x75, 0x08, 0x95, 0x08, 0x81, 0x00,  //   8 bytes in
    0x75, 0x01, 0x95, 0x05, 0x91, 0x02,  //   5 LED bits out
    0x75, 0x03, 0x95, 0x01, 0x91, 0x01,  //   3 bits padding out
    0xC0,                                //
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01,  // Consumer, Consumer Control, Application
    0x85, 0x02, 0x75, 0x10, 0x95, 0x01,  //   Report ID 2: 2 bytes
    0x81, 0x00,                          //
    0x85, 0x03, 0x75, 0x08, 0x95, 0x05,  //   Report ID 3: 5 bytes
    0x81, 0x00,                          //
    0xC0,
};

// Push/Pop around a wide field; a 4-byte usage carrying its own page; a
// long item to skip.
const Bytes kPushPopExtendedLong = {
    0x0B, 0x03, 0x00, 0x02, 0xFF,  // Usage 0xFF02:0003 (4-byte form)
    0xA1, 0x01,                    // Collection
    0x85, 0x05,                    //   Report ID 5
    0x75, 0x08, 0x95, 0x02,        //   2 x 8 bits
    0xA4,                          //   Push
    0x75, 0x20, 0x95, 0x04,        //     4 x 32 bits
    0xB1, 0x02,                    //     Feature: 16 bytes
    0xB4,                          //   Pop
    0xFE, 0x02, 0x10, 0xAA, 0xBB,  //   Long item (2 data bytes)
    0xB1, 0x02,                    //   Feature: 2 more bytes with the popped sizes
    0xC0,
};

Bytes Cut(const Bytes& bytes, size_t length) { return Bytes(bytes.begin(), bytes.begin() + length); }

struct Case {
  const char* name;
  Bytes descriptor;
  std::vector<TopLevelCollection> collections;
  bool numbered;
  bool complete;
};

// Keeps test names readable in ctest's list.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> Cases() {
  using C = TopLevelCollection;
  const C config{0xFF01, 1, 0, 0, 32};
  const C events{0xFF00, 1, 8, 0, 0};
  return {
      {"VendorNode", testing::kVendorDescriptor, {config, events}, true, true},
      {"BootMouseNestedCollection", testing::kBootMouseDescriptor, {C{0x0001, 2, 5, 0, 0}}, false, true},
      {"OutputAndSeveralIds",
       kKeyboardAndConsumer,
       {C{0x0001, 6, 9, 2, 0}, C{0x000C, 1, 6, 0, 0}},
       true,
       true},
      {"PushPopExtendedUsageLongItem", kPushPopExtendedLong, {C{0xFF02, 3, 0, 0, 19}}, true, true},
      {"Empty", {}, {}, false, true},
      // Cut after the first End Collection: a whole, shorter descriptor.
      {"CutAtItemBoundary", Cut(testing::kVendorDescriptor, 23), {config}, true, true},
      // Cut inside the second collection: what was read stays, flagged.
      {"CutInsideCollection",
       Cut(testing::kVendorDescriptor, 31),
       {config, C{0xFF00, 1, 0, 0, 0}},
       true,
       false},
      // Cut inside an item's data (Logical Maximum of the first collection).
      {"CutInsideItem", Cut(testing::kVendorDescriptor, 15), {C{0xFF01, 1, 0, 0, 0}}, true, false},
      {"CutInsideLongItem", {0xFE, 0x10, 0x01, 0x02}, {}, false, false},
      {"EndWithoutCollection", {0xC0, 0x09, 0x01, 0xA1, 0x01, 0xC0}, {C{0, 1, 0, 0, 0}}, false, false},
      {"PopWithoutPushAndReportIdZero",
       {0xB4, 0x85, 0x00, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0},
       {C{0, 1, 2, 0, 0}},
       false,
       false},
      // size x count far past any real report: clamped, not wrapped.
      {"HugeReportClamped",
       {0x09, 0x01, 0xA1, 0x01, 0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02, 0x81,
        0x02, 0xC0},
       {C{0, 1, 0xFFFF, 0, 0}},
       false,
       true},
      // Reports outside any collection belong to none.
      {"ReportOutsideCollection", {0x75, 0x08, 0x95, 0x04, 0x81, 0x02}, {}, false, true},
  };
}

class ReportDescriptorTable : public ::testing::TestWithParam<Case> {};

TEST_P(ReportDescriptorTable, CollectionsAndLengths) {
  const Case& c = GetParam();
  const ReportDescriptorInfo info = ParseReportDescriptor(c.descriptor);
  EXPECT_EQ(info.numberedReports, c.numbered);
  EXPECT_EQ(info.complete, c.complete);
  ASSERT_EQ(info.collections.size(), c.collections.size());
  for (size_t i = 0; i < c.collections.size(); ++i) {
    SCOPED_TRACE(i);
    const TopLevelCollection& want = c.collections[i];
    const TopLevelCollection& got = info.collections[i];
    EXPECT_EQ(got.usagePage, want.usagePage);
    EXPECT_EQ(got.usage, want.usage);
    EXPECT_EQ(got.inputReportLength, want.inputReportLength);
    EXPECT_EQ(got.outputReportLength, want.outputReportLength);
    EXPECT_EQ(got.featureReportLength, want.featureReportLength);
  }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ReportDescriptorTable, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Random bytes: the parser must stay inside the buffer (checked under the
// address sanitizer) and never invent more collections than there are bytes.
TEST(ReportDescriptor, RandomBytesStayInBounds) {
  std::mt19937 random(20261213);
  for (int round = 0; round < 5000; ++round) {
    Bytes bytes(random() % 300);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    // Exact-size heap copy so any overread is caught.
    auto exact = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), exact.get());
    const ReportDescriptorInfo info = ParseReportDescriptor({exact.get(), bytes.size()});
    EXPECT_LE(info.collections.size(), bytes.size() / 2);
  }
}

}  // namespace
}  // namespace pelmora::hid
