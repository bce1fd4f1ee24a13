#pragma once
// Reading numbers out of documents the user may have edited: every JSON
// number (and a boolean) is accepted and narrowed to the field's width the
// way the stored files always were; a float far outside any integer range is
// an error instead of undefined behaviour; anything else is the JSON
// library's type error.

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

namespace pelmora::profile {

using Json = nlohmann::json;

template <class T>
T NarrowNumber(const Json& v) {
  static_assert(std::is_integral_v<T>);
  switch (v.type()) {
    case Json::value_t::number_integer:
      return static_cast<T>(v.get<int64_t>());
    case Json::value_t::number_unsigned:
      return static_cast<T>(v.get<uint64_t>());
    case Json::value_t::number_float: {
      const double d = v.get<double>();
      if (!std::isfinite(d) || d <= -9.0e18 || d >= 9.0e18)
        throw Json::out_of_range::create(406, "number out of range: " + v.dump(), &v);
      return static_cast<T>(static_cast<int64_t>(d));
    }
    case Json::value_t::boolean:
      return static_cast<T>(v.get<bool>() ? 1 : 0);
    default:
      throw Json::type_error::create(302, std::string("type must be number, but is ") + v.type_name(), &v);
  }
}

inline bool ReadBool(const Json& v) {
  if (!v.is_boolean())
    throw Json::type_error::create(302, std::string("type must be boolean, but is ") + v.type_name(), &v);
  return v.get<bool>();
}

inline std::string ReadString(const Json& v) {
  if (!v.is_string())
    throw Json::type_error::create(302, std::string("type must be string, but is ") + v.type_name(), &v);
  return v.get<std::string>();
}

// A member read as a flag: a non-zero number is set; anything else, or no
// member at all, is unset.
inline bool MemberFlag(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_number() && it->get<double>() != 0;
}

// An integer member; 0 when it is missing or not an integer.
inline int MemberInt(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_number_integer() ? it->get<int>() : 0;
}

// Pretty form of every file the program writes: indent four, keys ascending
// (the library's ordered objects), UTF-8 as it is.
inline std::string DumpPretty(const Json& doc) {
  return doc.dump(4, ' ', false, Json::error_handler_t::replace);
}

}  // namespace pelmora::profile
