#include "platform/icmp_socket.h"

#include <arpa/inet.h>
#include <linux/icmp.h>  // after <net/if.h> (through asio): it clashes with it when first
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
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

// A ping socket takes its identifier when it is bound. Binding to the wildcard with port 0 is what
// the first send would do anyway; doing it now lets the identifier be read before anything is sent.
Result<std::uint16_t> bind_ping_identifier(int fd, int family) {
  sockaddr_storage address{};
  socklen_t length = 0;
  if (family == AF_INET) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    v4.sin_family = AF_INET;
    length = sizeof v4;
  } else {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    v6.sin6_family = AF_INET6;
    length = sizeof v6;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) return fail(os_error_text(errno));
  length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return fail(os_error_text(errno));
  }
  const in_port_t port = family == AF_INET ? reinterpret_cast<sockaddr_in&>(address).sin_port
                                           : reinterpret_cast<sockaddr_in6&>(address).sin6_port;
  return static_cast<std::uint16_t>(ntohs(port));
}

// A raw socket receives every ICMP message of the host, our own outgoing requests on loopback among
// them. The receive side discards echo requests anyway; the filter spares it the wake-up.
void filter_out_echo_requests(int fd, int family) {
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

}  // namespace

Result<IcmpSocketShape> open_icmp_socket(asio::ip::icmp::socket& socket, asio::ip::icmp protocol) {
  const int family = protocol.family();
  IcmpSocketShape shape;
  int descriptor = ::socket(family, SOCK_DGRAM | kSocketFlags, protocol.protocol());
  if (descriptor >= 0) {
    shape.kind = IcmpSocketKind::datagram;
  } else {
    // The second refusal is the one reported; the first is dropped.
    descriptor = ::socket(family, SOCK_RAW | kSocketFlags, protocol.protocol());
    if (descriptor < 0) return fail(os_error_text(errno));
    shape.kind = IcmpSocketKind::raw;
    shape.ipv4_header_included = family == AF_INET;
  }
  FileDescriptor fd(descriptor);
  if (shape.kind == IcmpSocketKind::datagram) {
    auto identifier = bind_ping_identifier(fd.get(), family);
    if (!identifier) return fail(identifier.error());
    shape.own_identifier = identifier.value();
  } else {
    filter_out_echo_requests(fd.get(), family);
  }
  asio::error_code error;
  socket.assign(protocol, fd.get(), error);
  if (error) return fail(os_error_text(error.value()));
  fd.release();
  // Already non-blocking at the system; this tells asio, so sends can go straight to the system.
  socket.non_blocking(true, error);
  if (error) {
    asio::error_code ignored;
    socket.close(ignored);
    return fail(os_error_text(error.value()));
  }
  return shape;
}

}  // namespace quorvane::platform
