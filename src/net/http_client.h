#pragma once
// HTTP response framing on top of a connection's receive buffer: finds a
// complete response (header and, with Content-Length, its body) at the front
// of the buffer and splits its header lines.

#include <map>
#include <string>

#include "net/client.h"

namespace io::src {

class HttpClientC : public Client {
 public:
  using Client::Client;

  bool has_message() override;
  void pop_message() override;

  // Valid after has_message() returned true.
  const std::map<std::string, std::string>& headers() const { return headers_; }
  const std::map<std::string, std::string>& content() const { return content_; }
  bool keep_alive() const { return keepAlive_; }
  uint32_t header_length() const { return headerLen_; }
  uint32_t content_length() const { return contentLen_; }
  // Set when the front of the buffer can never become a valid response.
  bool framing_error() const { return framingError_; }

 protected:
  bool has_http_message();
  void pop_http_message();

 private:
  void parse();

  uint32_t headerLen_ = 0;
  uint32_t contentLen_ = 0;
  std::map<std::string, std::string> headers_;
  std::map<std::string, std::string> content_;
  bool keepAlive_ = false;
  bool framingError_ = false;
};

}  // namespace io::src
