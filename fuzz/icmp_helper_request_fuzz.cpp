// The probe helper's input, cut into pieces as a stream may deliver it: no crash, no leak, and every
// request it takes is one that the protocol allows, whose line goes back out unchanged.
//
// Input: one byte that sets the size of the pieces (1 to 256), then the bytes of the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "icmp_helper/request_reader.h"
#include "ping/helper_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane;
  if (size == 0) return 0;
  const std::size_t piece = std::size_t{data[0]} + 1;
  const std::span<const char> stream(reinterpret_cast<const char*>(data + 1), size - 1);
  icmp_helper::RequestReader reader;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    const auto taken = reader.take(stream.subspan(at, std::min(piece, stream.size() - at)));
    for (const auto& request : taken.requests) {
      const std::string line = ping::request_line(request);
      if (request.id == 0 || line.size() > ping::kMaxRequestLine) std::abort();
      const auto again = ping::parse_request_line(std::string_view(line).substr(0, line.size() - 1));
      if (!again || again.value().id != request.id || again.value().address != request.address) std::abort();
    }
    if (taken.fault) break;
  }
  (void)reader.end();
  // The program reads the helper's answers by the same protocol: a line it takes goes back out and in
  // again unchanged in meaning.
  const std::string_view text(stream.data(), stream.size());
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (const auto answer = ping::parse_answer_line(text.substr(start, end - start))) {
      const std::string line = ping::answer_line(answer.value());
      const auto again = ping::parse_answer_line(std::string_view(line).substr(0, line.size() - 1));
      if (!again || again.value().id != answer.value().id ||
          again.value().outcome.ok() != answer.value().outcome.ok()) {
        std::abort();
      }
    }
    start = end + 1;
  }
  return 0;
}
