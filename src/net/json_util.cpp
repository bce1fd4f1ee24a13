/*
 * Implements the non-throwing JSON helpers: parsing with a depth limit enforced from the parser
 * callback, compact printing that replaces bad UTF-8 instead of throwing, wall-clock milliseconds,
 * and typed look-ups that give nullopt for a missing key, a wrong type or a number out of range.
 */
#include "net/json_util.h"

#include <chrono>
#include <limits>

namespace io::src {

// dump(-1) means no indentation; nlohmann::json keeps object members in a std::map, so keys come
// out sorted; false turns off escaping of non-ASCII text.
std::string Compact(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

namespace {
// A private exception type, so the depth refusal is caught apart from the library's own parse
// errors.
struct TooDeep {};
}  // namespace

std::optional<Json> ParseJson(std::string_view text, std::string& error) {
  try {
    // The callback sees the depth of each parse event; throwing stops the parse at once, so a
    // value 65 levels deep is never built.
    Json::parser_callback_t limit = [](int depth, Json::parse_event_t, Json&) {
      if (depth > kMaxDepth) throw TooDeep{};
      return true;
    };
    return Json::parse(text.begin(), text.end(), limit);
  } catch (const Json::exception& e) {
    error = e.what();
  } catch (const TooDeep&) {
    error = "nesting deeper than " + std::to_string(kMaxDepth) + " levels";
  }
  return std::nullopt;
}

int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool Has(const Json& obj, std::string_view key) { return obj.is_object() && obj.contains(key); }

std::optional<int> GetInt(const Json& obj, std::string_view key) {
  if (!Has(obj, key)) return std::nullopt;
  const Json& v = obj.at(std::string(key));
  // A non-negative number arrives as unsigned; e.g. 3000000000 is above INT_MAX and gives nullopt
  // rather than wrapping.
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > uint64_t(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(u);
  }
  if (v.is_number_integer()) {
    const auto i = v.get<int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(i);
  }
  return std::nullopt;
}

std::optional<uint64_t> GetUint64(const Json& obj, std::string_view key) {
  if (!Has(obj, key)) return std::nullopt;
  const Json& v = obj.at(std::string(key));
  // Only unsigned numbers count: a negative integer or a float gives nullopt.
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  return std::nullopt;
}

std::optional<std::string> GetString(const Json& obj, std::string_view key) {
  if (!Has(obj, key)) return std::nullopt;
  const Json& v = obj.at(std::string(key));
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

}  // namespace io::src
