#include "platform/echo_filter.h"

#include <linux/filter.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/os_error.h"

namespace quorvane::platform {
namespace {

static_assert(sizeof(FilterInstruction) == sizeof(sock_filter));

constexpr std::uint32_t kPass = 0xFFFFFFFF;  // the whole datagram
constexpr std::uint32_t kDrop = 0;

FilterInstruction statement(std::uint16_t code, std::uint32_t k) { return {code, 0, 0, k}; }
FilterInstruction jump_if_equal(std::uint32_t k, std::uint8_t if_true, std::uint8_t if_false) {
  return {BPF_JMP | BPF_JEQ | BPF_K, if_true, if_false, k};
}

}  // namespace

std::vector<FilterInstruction> echo_filter(EchoFrame frame, std::uint16_t identifier) {
  const bool ipv4 = frame == EchoFrame::ipv4_packet;
  const std::uint32_t echo_reply = ipv4 ? 0 : 129;
  const std::uint32_t echo_request = ipv4 ? 8 : 128;
  const std::uint32_t quoted_identifier = ipv4 ? 8 + 20 + 4 : 8 + 40 + 4;
  // Offsets are taken from the index register: the IPv4 header's length (IHL words of 4 bytes), or
  // 0 where the data is the ICMPv6 message itself. A load past the end of the data drops it.
  return {
      ipv4 ? statement(BPF_LDX | BPF_B | BPF_MSH, 0) : statement(BPF_LDX | BPF_IMM, 0),
      statement(BPF_LD | BPF_B | BPF_IND, 0),  // type
      jump_if_equal(echo_reply, 0, 2),
      statement(BPF_LD | BPF_H | BPF_IND, 4),  // the reply's identifier
      jump_if_equal(identifier, 3, 4),
      jump_if_equal(echo_request, 3, 0),
      statement(BPF_LD | BPF_H | BPF_IND, quoted_identifier),
      jump_if_equal(identifier, 0, 1),
      statement(BPF_RET | BPF_K, kPass),
      statement(BPF_RET | BPF_K, kDrop),
  };
}

Result<bool> attach_filter(int descriptor, std::span<const FilterInstruction> program) {
  sock_fprog fprog{};
  fprog.len = static_cast<unsigned short>(program.size());
  // The kernel copies the program; it never writes through this pointer.
  fprog.filter = reinterpret_cast<sock_filter*>(const_cast<FilterInstruction*>(program.data()));
  if (::setsockopt(descriptor, SOL_SOCKET, SO_ATTACH_FILTER, &fprog, sizeof fprog) != 0) {
    return fail(os_error_text(errno));
  }
  return true;
}

}  // namespace quorvane::platform
