/*
 * Holds the fixed table of emulated models, built once on first use, and looks a model up by its
 * key; FindModel returns a pointer into that static table, so the pointer stays valid for the
 * program's life.
 */
#include "sim/emulated_mouse.h"

namespace pelmora::sim {

namespace {
constexpr uint16_t kVendor = 0x30FA;
}  // namespace

const std::vector<Model>& Models() {
  static const std::vector<Model> models = {
      {"gm1", kVendor, 0x1441, "TRV_OKA-GM1", 4, true, "MouseA"},
      {"gm2", kVendor, 0x1442, "TRV_OKA-GM2", 4, false, "MouseB"},
      {"gm3", kVendor, 0x1443, "TRV_OKA-GM3", 1, false, "MouseC"},
      {"gm4", kVendor, 0x1444, "TRV_OKA-GM4", 3, false, "MouseE"},
      {"gm5", kVendor, 0x1445, "TRV_OKA-GM5", 0, false, "MouseF"},
  };
  return models;
}

const Model* FindModel(const std::string& key) {
  for (const auto& m : Models())
    if (m.key == key) return &m;
  return nullptr;
}

}  // namespace pelmora::sim
