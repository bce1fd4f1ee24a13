#pragma once
// Small helpers for reading gateway JSON without throwing: every accessor
// checks presence and type, so a wrong type is a logged drop, not an
// exception thrown past a handler.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace io::src {

using Json = nlohmann::json;

// Compact text, object keys in ascending order; invalid UTF-8 is replaced
// rather than thrown on.
std::string Compact(const Json& j);

// Parses text; nesting deeper than kMaxDepth is refused like a syntax error
// (deep nesting would exhaust the stack when the value is printed or
// destroyed). On failure returns nullopt with the parser's message.
inline constexpr int kMaxDepth = 64;
std::optional<Json> ParseJson(std::string_view text, std::string& error);

// Milliseconds since 1970-01-01 UTC.
int64_t NowMillis();

// Typed look-ups of obj[key]; nullopt when absent or of another type.
std::optional<int> GetInt(const Json& obj, std::string_view key);
std::optional<uint64_t> GetUint64(const Json& obj, std::string_view key);
std::optional<std::string> GetString(const Json& obj, std::string_view key);
bool Has(const Json& obj, std::string_view key);

}  // namespace io::src
