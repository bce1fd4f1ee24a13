/*
 * Converts between the macro model (groups, macro entries, fixed-size records) and nlohmann JSON,
 * in both directions. Writers emit every member a reader needs. Readers go member by member,
 * raising nlohmann exceptions for a missing member or a wrong string type, and FormatError for a
 * wrong container or a non-numeric value. Numbers pass through NarrowRaw, which accepts any JSON
 * number or boolean and truncates, so a stored value never fails for being out of range. Names
 * travel as arrays of UTF-16 code units, so they round-trip exactly without any text encoding.
 */
#include "macro/macro_json.h"

#include <algorithm>
#include <cmath>

namespace pelmora::macro {

namespace {

// Signed values are reinterpreted as two's complement, and floats are truncated toward zero,
// before the caller narrows. Both -1 and -1.5 become all ones, so NarrowU16 yields 65535, while
// 70000 under NarrowU16 yields 4464.
uint64_t NarrowRaw(const Json& v) {
  switch (v.type()) {
    case Json::value_t::number_unsigned:
      return v.get<uint64_t>();
    case Json::value_t::number_integer:
      return static_cast<uint64_t>(v.get<int64_t>());
    case Json::value_t::number_float: {
      double d = v.get<double>();
      // Out-of-range floats have no defined conversion; they read as 0.
      if (!std::isfinite(d) || std::fabs(d) >= 9.0e18) return 0;
      return static_cast<uint64_t>(static_cast<int64_t>(d));
    }
    case Json::value_t::boolean:
      return v.get<bool>() ? 1 : 0;
    default:
      throw FormatError(std::string("type must be number, but is ") + v.type_name());
  }
}

// at() throws nlohmann out_of_range when the key is absent; a present value that is not an array
// becomes a FormatError naming the key.
const Json& Array(const Json& object, const char* key) {
  const Json& v = object.at(key);
  if (!v.is_array()) throw FormatError(std::string("\"") + key + "\" must be an array, but is " + v.type_name());
  return v;
}

// Only checks its argument and returns it, so callers use it as a guard; `what` is the phrase
// placed at the start of the message.
const Json& Object(const Json& v, const char* what) {
  if (!v.is_object()) throw FormatError(std::string(what) + " must be an object, but is " + v.type_name());
  return v;
}

}  // namespace

uint16_t NarrowU16(const Json& value) { return static_cast<uint16_t>(NarrowRaw(value)); }
uint8_t NarrowU8(const Json& value) { return static_cast<uint8_t>(NarrowRaw(value)); }

// Each UTF-16 code unit becomes one number, surrogates included, so a character outside the basic
// plane is stored as two entries.
Json NameToJson(const std::u16string& name) {
  Json units = Json::array();
  for (char16_t u : name) units.push_back(static_cast<unsigned>(u));
  return units;
}

// Elements go through NarrowU16, so a number above 65535 wraps instead of failing.
std::u16string NameFromJson(const Json& units) {
  if (!units.is_array()) throw FormatError(std::string("a name must be an array, but is ") + units.type_name());
  std::u16string name;
  name.reserve(units.size());
  for (const Json& u : units) name += static_cast<char16_t>(NarrowU16(u));
  return name;
}

// All kMaxEvents slots are written, not only the first `num`, so slots past the count are kept in
// the file as they are. num251 is not stored; RecordFromJson recounts it.
Json RecordToJson(const MacroRecord& r) {
  Json d = Json::object();
  d["rptType"] = static_cast<unsigned>(r.rptType);
  d["macRpt"] = static_cast<unsigned>(r.macRpt);
  d["num"] = static_cast<unsigned>(r.num);
  d["numXY"] = static_cast<unsigned>(r.numXY);
  d["numWhl"] = static_cast<unsigned>(r.numWhl);
  d["numCpi"] = static_cast<unsigned>(r.numCpi);
  d["numMedia"] = static_cast<unsigned>(r.numMedia);
  d["numLed"] = static_cast<unsigned>(r.numLed);
  d["YStepEn"] = static_cast<unsigned>(r.YStepEn);
  d["YStep"] = static_cast<unsigned>(r.YStep);
  Json sta = Json::array(), val = Json::array(), ext = Json::array(), dly = Json::array();
  for (int i = 0; i < kMaxEvents; ++i) {
    sta.push_back(static_cast<unsigned>(r.macSta[i]));
    val.push_back(static_cast<unsigned>(r.macVal[i]));
    ext.push_back(Json::array({static_cast<unsigned>(r.extVal[i][0]), static_cast<unsigned>(r.extVal[i][1])}));
    dly.push_back(static_cast<unsigned>(r.macDly[i]));
  }
  d["macSta"] = std::move(sta);
  d["macVal"] = std::move(val);
  d["extVal"] = std::move(ext);
  d["macDly"] = std::move(dly);
  return d;
}

MacroRecord RecordFromJson(const Json& d) {
  Object(d, "\"macData\"");
  MacroRecord r;
  r.rptType = NarrowU8(d.at("rptType"));
  r.macRpt = NarrowU16(d.at("macRpt"));
  // Every reader walks `num` slots: a stored count past the slots would
  // send them out of the record.
  r.num = std::min<uint16_t>(NarrowU16(d.at("num")), kMaxEvents);
  r.numXY = NarrowU16(d.at("numXY"));
  r.numWhl = NarrowU16(d.at("numWhl"));
  r.numCpi = NarrowU16(d.at("numCpi"));
  r.numMedia = NarrowU16(d.at("numMedia"));
  r.numLed = NarrowU8(d.at("numLed"));
  r.YStepEn = NarrowU8(d.at("YStepEn"));
  r.YStep = NarrowU8(d.at("YStep"));
  const Json& sta = Array(d, "macSta");
  const Json& val = Array(d, "macVal");
  const Json& ext = Array(d, "extVal");
  const Json& dly = Array(d, "macDly");
  // Each of the four arrays must hold at least kMaxEvents elements, because at() throws otherwise;
  // elements past that are ignored. Each extVal element must itself be an array of at least two
  // values.
  for (int i = 0; i < kMaxEvents; ++i) {
    r.macSta[i] = NarrowU8(sta.at(i));
    r.macVal[i] = NarrowU8(val.at(i));
    const Json& pair = ext.at(i);
    if (!pair.is_array()) throw FormatError(std::string("\"extVal\" element must be an array, but is ") + pair.type_name());
    r.extVal[i] = {NarrowU16(pair.at(0)), NarrowU16(pair.at(1))};
    r.macDly[i] = NarrowU16(dly.at(i));
  }
  // num251 is derived from the slots just read rather than stored, so it always agrees with them.
  r.num251 = static_cast<uint8_t>(r.CountKind(EventKind::k251));
  return r;
}

// BindKeysInfo is left out when no device uses the macro, and MacroFromJson then leaves usage
// empty, so both forms read back the same.
Json MacroToJson(const MacroEntry& e) {
  Json m = Json::object();
  m["MacroName"] = NameToJson(e.name);
  m["MacroGuid"] = e.guid;
  m["BindKeys"] = e.bindKeys;
  m["macData"] = RecordToJson(e.record);
  if (!e.usage.empty()) {
    Json info = Json::array();
    for (const auto& [device, pairs] : e.usage) {
      Json data = Json::array();
      for (const auto& [config, key] : pairs) data.push_back({{"Config", config}, {"KeyName", key}});
      info.push_back({{"BindDeviceName", NameToJson(device)}, {"BindKeysData", std::move(data)}});
    }
    m["BindKeysInfo"] = std::move(info);
  }
  return m;
}

// BindKeys is optional and keeps MacroEntry's default when absent. Several BindKeysInfo elements
// with the same device name merge into one usage list, since operator[] finds the existing entry
// and the pairs are appended to it.
MacroEntry MacroFromJson(const Json& m) {
  Object(m, "a macro");
  MacroEntry e;
  e.guid = m.at("MacroGuid").get<std::string>();
  e.name = NameFromJson(m.at("MacroName"));
  if (auto it = m.find("BindKeys"); it != m.end()) e.bindKeys = static_cast<uint32_t>(NarrowRaw(*it));
  if (auto it = m.find("BindKeysInfo"); it != m.end()) {
    if (!it->is_array()) throw FormatError("\"BindKeysInfo\" must be an array");
    for (const Json& dev : *it) {
      Object(dev, "a \"BindKeysInfo\" element");
      MacroUsage& usage = e.usage[NameFromJson(dev.at("BindDeviceName"))];
      for (const Json& k : Array(dev, "BindKeysData")) {
        usage.emplace_back(k.at("Config").get<std::string>(), k.at("KeyName").get<std::string>());
      }
    }
  }
  e.record = RecordFromJson(m.at("macData"));
  return e;
}

Json GroupToJson(const MacroGroup& g) {
  Json o = Json::object();
  o["GrpName"] = NameToJson(g.name);
  o["GrpGuid"] = g.guid;
  if (!g.macros.empty()) {
    Json info = Json::array();
    for (const MacroEntry& e : g.macros) info.push_back(MacroToJson(e));
    o["MacroInfo"] = std::move(info);
  }
  return o;
}

// A missing MacroInfo gives an empty group, which matches GroupToJson leaving the member out for
// empty groups.
MacroGroup GroupFromJson(const Json& o) {
  Object(o, "a group");
  MacroGroup g;
  g.name = NameFromJson(o.at("GrpName"));
  g.guid = o.at("GrpGuid").get<std::string>();
  if (auto it = o.find("MacroInfo"); it != o.end()) {
    if (!it->is_array()) throw FormatError("\"MacroInfo\" must be an array");
    g.macros.reserve(it->size());
    for (const Json& m : *it) g.macros.push_back(MacroFromJson(m));
  }
  return g;
}

std::string DumpDocument(const Json& document) {
  return document.dump(4, ' ', false, Json::error_handler_t::replace);
}

}  // namespace pelmora::macro
