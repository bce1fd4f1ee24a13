/*
 * Converts text between UTF-8, UTF-16 and UTF-32 and trims UTF-16 names. Every UTF-8 reader goes
 * through DecodeOne, which turns truncated, malformed, overlong, surrogate or out-of-range
 * sequences into U+FFFD, so decoded output holds only valid scalar values. AppendUtf8 encodes one
 * code point. Utf16ToUtf8 pairs surrogates itself and replaces lone halves.
 */
#include "macro/text.h"

namespace pelmora::macro {

namespace {

// Decodes one UTF-8 sequence at text[i]; malformed input yields U+FFFD and
// advances by one byte.
char32_t DecodeOne(std::string_view text, size_t& i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = b(i);
  // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4.
  // For example 0xE2 >> 4 is 14, so 3. A stray continuation byte or 0xF8 and above gives 0.
  size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // A sequence cut off by the end of the text costs only its lead byte, so the bytes after it are
  // decoded on their own.
  if (len == 0 || i + len > text.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < len; ++k) {
    // Only the lead byte is skipped, so the byte that broke the sequence is read again as a new
    // lead.
    if ((b(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // kMin is indexed by length and rejects overlong forms. For example C0 80 decodes to 0, below
  // 0x80, so it gives U+FFFD with both bytes consumed.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  i += len;
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

// Expects a value no greater than 0x10FFFF. For example U+20AC gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::u32string Utf8ToUtf32(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) out += DecodeOne(text, i);
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = DecodeOne(text, i);
    // Splits into a surrogate pair: U+1F600 minus 0x10000 is 0xF600, so the high unit is D800 +
    // 0x3D = D83D and the low unit is DC00 + 0x200 = DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t u = text[i];
    // A high unit is joined only with a following low unit: D83D DE00 gives 0x10000 + (0x3D << 10)
    // + 0x200 = U+1F600.
    if (IsHigh(u) && i + 1 < text.size() && IsLow(text[i + 1])) {
      AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (IsHigh(u) || IsLow(u)) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

std::u16string LimitName(std::u16string_view name, size_t maxUnits) {
  size_t end = name.find(u'\0');
  if (end == std::u16string_view::npos) end = name.size();
  if (end > maxUnits) {
    end = maxUnits;
    // If the cut would leave a high surrogate last, that unit goes too. With maxUnits 64 and a
    // high unit at index 63, 63 units remain.
    if (end > 0 && IsHigh(name[end - 1])) --end;
  }
  return std::u16string(name.substr(0, end));
}

}  // namespace pelmora::macro
