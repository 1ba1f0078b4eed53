#include "ping/raw_socket_filters.h"

#include <algorithm>

#include <asio/execution/context.hpp>
#include <asio/query.hpp>

#include "platform/icmp_socket.h"

namespace quorvane::ping {

RawSocketFilters& RawSocketFilters::of(const asio::any_io_executor& executor) {
  return asio::use_service<RawSocketFilters>(asio::query(executor, asio::execution::context));
}

void RawSocketFilters::opened(asio::ip::icmp::socket& socket, IcmpFamily family, std::uint16_t identifier) {
  const auto protocol = family == IcmpFamily::v4 ? asio::ip::icmp::v4() : asio::ip::icmp::v6();
  const std::lock_guard lock(mutex_);
  Open added{&socket, family, identifier, false};
  for (Open& other : open_) {
    if (other.family != family) continue;
    // A socket the system refuses a filter goes on unfiltered: the receive side discards what is not
    // its own, it only wakes more often.
    if (!other.filtered) {
      other.filtered = platform::filter_identifier(*other.socket, protocol, other.identifier);
    }
    if (!added.filtered) added.filtered = platform::filter_identifier(socket, protocol, identifier);
  }
  open_.push_back(added);
}

void RawSocketFilters::closing(const asio::ip::icmp::socket& socket) {
  const std::lock_guard lock(mutex_);
  std::erase_if(open_, [&socket](const Open& open) { return open.socket == &socket; });
}

}  // namespace quorvane::ping
