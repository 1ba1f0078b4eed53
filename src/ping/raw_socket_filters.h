#pragma once
// Kernel filters on the raw sockets of one run time's probes. A raw socket hears every ICMP message
// of the host, so while many probes are open each would be woken by, and fill its queue with, the
// replies of all the others; a filter that passes only its own identifier keeps them out. Attaching
// one costs more than the rest of a probe's socket work (the kernel compiles it), and a probe that is
// alone, as the page's are, has nobody's replies to keep out. So a raw socket gets its filter only
// once another raw socket of the same family is open, and the first one gets it then.
//
// One per execution context (an asio service), like the identifiers in flight.

#include <cstdint>
#include <mutex>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/execution_context.hpp>
#include <asio/ip/icmp.hpp>

#include "ping/echo_request.h"

namespace quorvane::ping {

class RawSocketFilters : public asio::execution_context::service {
 public:
  using key_type = RawSocketFilters;

  explicit RawSocketFilters(asio::execution_context& context) : asio::execution_context::service(context) {}

  static RawSocketFilters& of(const asio::any_io_executor& executor);

  // A raw socket for requests with `identifier` has opened; it stays known until closing() is called
  // for it, before it is closed.
  void opened(asio::ip::icmp::socket& socket, IcmpFamily family, std::uint16_t identifier);
  void closing(const asio::ip::icmp::socket& socket);

 private:
  struct Open {
    asio::ip::icmp::socket* socket;
    IcmpFamily family;
    std::uint16_t identifier;
    bool filtered;
  };

  void shutdown() override {}

  std::mutex mutex_;  // also keeps a socket from closing while another probe attaches its filter
  std::vector<Open> open_;
};

}  // namespace quorvane::ping
