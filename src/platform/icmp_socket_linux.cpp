#include "platform/icmp_socket.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/icmp.h>  // after <net/if.h> (through asio): it clashes with it when first
#include <linux/net_tstamp.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/os_error.h"

namespace quorvane::platform {
namespace {

constexpr int kSocketFlags = SOCK_NONBLOCK | SOCK_CLOEXEC;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

Failure system_failure() { return fail(os_error_text(errno)); }

bool enable(int fd, int level, int option) {
  const int on = 1;
  return ::setsockopt(fd, level, option, &on, sizeof on) == 0;
}

// The kernel stamps arriving packets only while some socket of the host asks for stamps, and it
// switches stamping on and off through deferred work when the count of such sockets passes 0. A
// probe's socket lives a few microseconds on loopback, so without another taker every probe would
// switch it twice (a kernel worker's wake-up and code patching each time) and its reply could arrive
// before stamping was on. One socket that never sends and is never closed keeps the count above 0.
void keep_receive_stamps_on() {
  static const int keeper = [] {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) (void)enable(fd, SOL_SOCKET, SO_TIMESTAMPNS);
    return fd;
  }();
  (void)keeper;
}

sockaddr_storage wildcard_with_port(int family, std::uint16_t port, socklen_t& length) {
  sockaddr_storage address{};
  if (family == AF_INET) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    length = sizeof v4;
  } else {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    length = sizeof v6;
  }
  return address;
}

// A ping socket's port is the identifier of its requests, and the system hands a reply only to the
// first socket bound to the identifier it carries. Ping sockets are created willing to share their
// port; ours is not, so the bind fails where another socket holds the drawn identifier and no later
// socket can take ours. Bound to the drawn identifier, the requests carry it; where it is taken (or
// is 0, which asks for any), the next one drawn is tried, and once the draws give up the system picks
// a free one (sequentially, hence only as the last resort), which the receive side maps back.
Result<std::uint16_t> bind_identifier(int fd, int family, const IdentifierDraw& draw) {
  const int off = 0;
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &off, sizeof off) != 0) return system_failure();
  socklen_t length = 0;
  sockaddr_storage address{};
  for (std::optional<std::uint16_t> next = draw(); next; next = draw()) {
    if (*next == 0) continue;
    address = wildcard_with_port(family, *next, length);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return *next;
    if (errno != EADDRINUSE) return system_failure();
  }
  address = wildcard_with_port(family, 0, length);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) return system_failure();
  length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return system_failure();
  const in_port_t port = family == AF_INET ? reinterpret_cast<sockaddr_in&>(address).sin_port
                                           : reinterpret_cast<sockaddr_in6&>(address).sin6_port;
  return static_cast<std::uint16_t>(ntohs(port));
}

// A raw socket receives every ICMP message of the host. The type filter keeps out echo requests
// (our own among them, on loopback) inside the kernel.
void filter_echo_requests(int fd, int family) {
  if (family == AF_INET) {
    icmp_filter filter{};
    filter.data = 1U << ICMP_ECHO;
    (void)::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
  } else {
    icmp6_filter filter{};
    ICMP6_FILTER_SETPASSALL(&filter);
    ICMP6_FILTER_SETBLOCK(ICMP6_ECHO_REQUEST, &filter);
    (void)::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
  }
}

// The failure of the system call just made, with "no datagram now" as asio's would_block.
asio::error_code last_call_error() {
  return errno == EAGAIN || errno == EWOULDBLOCK ? asio::error_code(asio::error::would_block)
                                                 : asio::error_code(errno, asio::system_category());
}

asio::ip::address address_of(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return asio::ip::address_v4(ntohl(v4->sin_addr.s_addr));
  }
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    asio::ip::address_v6::bytes_type bytes;
    std::memcpy(bytes.data(), v6->sin6_addr.s6_addr, bytes.size());
    return asio::ip::address_v6(bytes, v6->sin6_scope_id);
  }
  return {};
}

// Receive stamps, and departure stamps keyed by the socket's own count of requests, so that one socket
// shared by many probes still tells whose departure each stamp is. The departure is the instant the
// kernel saw the packet reach the device's queue, which a capture on the device records too, and no
// delay between the send's reading and the packet's way down the stack can shift; stamp only, no copy
// of the packet. (Drivers' own transmit stamps are not that instant on every device: a TUN device
// stamps when its reader takes the packet.) Without stamps the readings around the calls stand.
bool enable_stamps(int fd) {
  (void)enable(fd, SOL_SOCKET, SO_TIMESTAMPNS);
  const int departure =
      SOF_TIMESTAMPING_TX_SCHED | SOF_TIMESTAMPING_SOFTWARE | SOF_TIMESTAMPING_OPT_TSONLY | SOF_TIMESTAMPING_OPT_ID;
  return ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPING, &departure, sizeof departure) == 0;
}

Result<IcmpSocketShape> hand_over(FileDescriptor& fd, asio::ip::icmp::socket& socket, asio::ip::icmp protocol,
                                  IcmpSocketShape shape) {
  asio::error_code error;
  socket.assign(protocol, fd.get(), error);
  if (error) return fail(os_error_text(error.value()));
  fd.release();
  return shape;
}

}  // namespace

Result<std::optional<IcmpSocketShape>> open_ping_socket(asio::ip::icmp::socket& socket, asio::ip::icmp protocol,
                                                        const IdentifierDraw& draw) {
  keep_receive_stamps_on();
  const int family = protocol.family();
  const int descriptor = ::socket(family, SOCK_DGRAM | kSocketFlags, protocol.protocol());
  if (descriptor < 0) return std::optional<IcmpSocketShape>();
  FileDescriptor fd(descriptor);
  IcmpSocketShape shape;
  shape.kind = IcmpSocketKind::datagram;
  shape.departure_stamps = enable_stamps(fd.get());
  auto bound = bind_identifier(fd.get(), family, draw);
  if (!bound) return fail(bound.error());
  shape.own_identifier = bound.value();
  // Refused, the socket loses only the hosts' error reports; echo replies still come.
  shape.reports_in_error_queue = family == AF_INET ? enable(fd.get(), IPPROTO_IP, IP_RECVERR)
                                                   : enable(fd.get(), IPPROTO_IPV6, IPV6_RECVERR);
  auto opened = hand_over(fd, socket, protocol, shape);
  if (!opened) return fail(opened.error());
  return std::optional<IcmpSocketShape>(opened.value());
}

Result<IcmpSocketShape> open_raw_icmp_socket(asio::ip::icmp::socket& socket, asio::ip::icmp protocol) {
  keep_receive_stamps_on();
  const int family = protocol.family();
  const int descriptor = ::socket(family, SOCK_RAW | kSocketFlags, protocol.protocol());
  if (descriptor < 0) return system_failure();
  FileDescriptor fd(descriptor);
  IcmpSocketShape shape;
  shape.kind = IcmpSocketKind::raw;
  shape.ipv4_header_included = family == AF_INET;
  shape.departure_stamps = enable_stamps(fd.get());
  filter_echo_requests(fd.get(), family);
  // Every probe's reply comes through this one socket: as much room as the system lets a user have.
  const int room = 8 << 20;
  (void)::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  return hand_over(fd, socket, protocol, shape);
}

asio::error_code send_icmp(asio::ip::icmp::socket& socket, std::span<const std::uint8_t> message,
                           const asio::ip::address& peer) {
  const asio::ip::icmp::endpoint destination(peer, 0);  // port 0; for IPv6 flow information and scope 0
  if (::sendto(socket.native_handle(), message.data(), message.size(), MSG_DONTWAIT, destination.data(),
               static_cast<socklen_t>(destination.size())) >= 0) {
    return {};
  }
  return last_call_error();
}

asio::error_code receive_icmp(asio::ip::icmp::socket& socket, std::span<std::uint8_t> buffer, bool from_error_queue,
                              IcmpReceipt& receipt) {
  sockaddr_storage sender{};
  iovec data{buffer.data(), buffer.size()};
  alignas(cmsghdr) unsigned char control[512];
  msghdr message{};
  message.msg_name = &sender;
  message.msg_namelen = sizeof sender;
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t size =
      ::recvmsg(socket.native_handle(), &message, MSG_DONTWAIT | (from_error_queue ? MSG_ERRQUEUE : 0));
  if (size < 0) {
    return last_call_error();
  }
  receipt = IcmpReceipt{};
  receipt.size = static_cast<std::size_t>(size);
  receipt.source = address_of(reinterpret_cast<const sockaddr*>(&sender));
  for (cmsghdr* entry = CMSG_FIRSTHDR(&message); entry; entry = CMSG_NXTHDR(&message, entry)) {
    if (entry->cmsg_level == SOL_SOCKET && (entry->cmsg_type == SCM_TIMESTAMPNS || entry->cmsg_type == SCM_TIMESTAMPING)) {
      // Both carry the software stamp first; the other two of SCM_TIMESTAMPING are hardware ones.
      timespec stamp{};
      std::memcpy(&stamp, CMSG_DATA(entry), sizeof stamp);
      if (stamp.tv_sec != 0 || stamp.tv_nsec != 0) {
        receipt.kernel_stamp = std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
      }
    } else if ((entry->cmsg_level == IPPROTO_IP && entry->cmsg_type == IP_RECVERR) ||
               (entry->cmsg_level == IPPROTO_IPV6 && entry->cmsg_type == IPV6_RECVERR)) {
      const auto* error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(entry));
      if (error->ee_origin == SO_EE_ORIGIN_TIMESTAMPING && error->ee_info == SCM_TSTAMP_SCHED) {
        receipt.departure_key = error->ee_data;
        continue;
      }
      if (error->ee_origin != SO_EE_ORIGIN_ICMP && error->ee_origin != SO_EE_ORIGIN_ICMP6) continue;
      // The reporter's address follows the record inside the same control entry.
      const auto* offender = reinterpret_cast<const sockaddr*>(error + 1);
      receipt.source = address_of(offender);
      receipt.report = QueuedReport{error->ee_type, error->ee_code};
    }
  }
  if (from_error_queue && !receipt.report) receipt.source = asio::ip::address();
  return {};
}

}  // namespace quorvane::platform
