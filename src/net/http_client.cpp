/*
 * HttpClientC replaces the default framing with HTTP response framing. has_http_message waits for
 * the blank line ending the header and checks the status line and Content-Length. Once the whole
 * body is held, it records both lengths and calls parse, which fills the header and content maps.
 * pop_http_message removes exactly header plus body and clears those results.
 */
#include "net/http_client.h"

#include <cstring>
#include <string_view>

#include "log/log.h"

namespace io::src {

namespace log = pelmora::log;

bool HttpClientC::has_message() { return has_http_message(); }
void HttpClientC::pop_message() { pop_http_message(); }

bool HttpClientC::has_http_message() {
  if (recv_length() <= 19) return false;
  const std::string_view data(reinterpret_cast<const char*>(recv_data()), recv_length());
  const size_t end = data.find("\r\n\r\n");
  if (end == std::string_view::npos) return false;
  // Sets framingError_, which nothing here clears, and returns false just like an incomplete
  // message. Callers tell the two apart only through framing_error().
  auto fail = [this] {
    log::Info("HttpClientC: checkHttpResponse error msg.");
    framingError_ = true;
    return false;
  };
  if (data.substr(0, 4) != "HTTP") return fail();
  const uint32_t headerLen = static_cast<uint32_t>(end + 4);
  uint32_t contentLen = 0;
  // Only the header may announce a body length.
  const std::string_view header = data.substr(0, headerLen);
  constexpr std::string_view kLength = "Content-Length: ";
  // The search is exact and case-sensitive. A body may be announced only this way; otherwise the
  // length is 0.
  if (size_t at = header.find(kLength); at != std::string_view::npos) {
    const size_t from = at + kLength.size();
    const size_t cr = header.find('\r', from);
    const std::string_view digits = header.substr(from, cr - from);
    // At most six digits cap the body at 999999, so the header plus body sum below cannot
    // overflow.
    if (digits.empty() || digits.size() > 6) return fail();
    for (char ch : digits)
      if (ch < '0' || ch > '9') return fail();
    for (char ch : digits) contentLen = contentLen * 10 + static_cast<uint32_t>(ch - '0');
  }
  // A response that could never fit in the buffer fails instead of waiting forever. For example, a
  // 200-byte header with a 70000-byte body fails in a 65536-byte buffer.
  if (uint64_t(headerLen) + contentLen > recv_capacity()) return fail();
  if (recv_length() < headerLen + contentLen) return false;
  headerLen_ = headerLen;
  contentLen_ = contentLen;
  parse();
  return true;
}

void HttpClientC::parse() {
  headers_.clear();
  content_.clear();
  keepAlive_ = false;
  // The trailing CRLF CRLF is dropped, so the last header line ends at the end of the view rather
  // than at a CRLF.
  const std::string_view header(reinterpret_cast<const char*>(recv_data()), headerLen_ - 4);
  size_t pos = 0;
  bool first = true;
  // The <= test lets a last line without CRLF be read; pos then passes the end and the loop stops.
  while (pos <= header.size()) {
    size_t eol = header.find("\r\n", pos);
    if (eol == std::string_view::npos) eol = header.size();
    const std::string_view line = header.substr(pos, eol - pos);
    if (first) {
      headers_["ResponseLine"] = std::string(line);
      first = false;
    } else if (size_t sep = line.find(": "); sep != std::string_view::npos) {
      std::string name(line.substr(0, sep));
      std::string value(line.substr(sep + 2));
      // The value is compared exactly. A repeated header name keeps its last value in the map.
      if (name == "Connection")
        keepAlive_ = value == "keep-alive" || value == "Keep-Alive" || value == "Upgrade";
      headers_[std::move(name)] = std::move(value);
    }
    pos = eol + 2;
  }
  if (contentLen_ > 0)
    content_["Content"] = std::string(reinterpret_cast<const char*>(recv_data()) + headerLen_, contentLen_);
}

void HttpClientC::pop_http_message() {
  // Any bytes of a following response move to the front for the next has_message().
  consume_received(headerLen_ + contentLen_);
  headerLen_ = 0;
  contentLen_ = 0;
  headers_.clear();
  content_.clear();
  note_popped();
}

}  // namespace io::src
