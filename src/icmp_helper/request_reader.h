#pragma once
// The helper's reading of its input: bytes as they come, cut into request lines. Its input is
// whatever the program (or whoever started it) writes, so anything that is not a request line ends
// the reading with a fault instead of being guessed at.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ping/helper_protocol.h"

namespace quorvane::icmp_helper {

class RequestReader {
 public:
  struct Taken {
    std::vector<ping::ProbeRequest> requests;  // the whole lines among the bytes, in order
    std::optional<std::string> fault;          // set once, at the first line that is no request
  };

  // After a fault, nothing more is taken.
  Taken take(std::span<const char> bytes);
  // At the end of the input: the fault of a request cut short, if one was.
  std::optional<std::string> end() const;

 private:
  std::string partial_;
  bool faulted_ = false;
};

}  // namespace quorvane::icmp_helper
