/*
 * Cuts input bytes into request lines across reads. partial_ carries an unfinished line from one
 * take to the next, and faulted_ ends all further taking.
 */
#include "icmp_helper/request_reader.h"

namespace quorvane::icmp_helper {

RequestReader::Taken RequestReader::take(std::span<const char> bytes) {
  Taken taken;
  for (const char byte : bytes) {
    if (faulted_) break;
    if (byte != '\n') {
      partial_ += byte;
      // The length is checked as each byte is added, so an overlong line faults before its newline
      // arrives.
      if (partial_.size() >= ping::kMaxRequestLine) {
        faulted_ = true;
        taken.fault = "request line longer than " + std::to_string(ping::kMaxRequestLine) + " bytes";
      }
      continue;
    }
    auto request = ping::parse_request_line(partial_);
    partial_.clear();
    if (!request) {
      faulted_ = true;
      taken.fault = "not a request: " + request.error();
      break;
    }
    taken.requests.push_back(std::move(request).value());
  }
  return taken;
}

std::optional<std::string> RequestReader::end() const {
  if (faulted_ || partial_.empty()) return std::nullopt;
  return "input ended inside a request line";
}

}  // namespace quorvane::icmp_helper
