#pragma once
// A kernel filter for a raw ICMP or ICMPv6 socket of one probe: it passes only the echo replies that
// carry the probe's identifier and the error reports whose quoted request carries it, so the socket
// is neither woken nor filled by the replies meant for every other raw socket of the host.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace quorvane::platform {

// One instruction of a classic BPF program, in the layout the kernel takes.
struct FilterInstruction {
  std::uint16_t code = 0;
  std::uint8_t jump_true = 0;
  std::uint8_t jump_false = 0;
  std::uint32_t k = 0;
};

// What the data the filter sees begins with: the IPv4 header (raw ICMP sockets) or the ICMPv6
// header (raw ICMPv6 sockets).
enum class EchoFrame { ipv4_packet, icmpv6_message };

// Echo reply: identifier at bytes 4-5 of the message. Any other type but the echo request: the
// identifier of the quoted request, at bytes 32-33 (ICMP: 8-byte header, quoted IPv4 header taken as
// 20 bytes) or 52-53 (ICMPv6: 8-byte header, quoted 40-byte IPv6 header), as the decoder reads them.
std::vector<FilterInstruction> echo_filter(EchoFrame frame, std::uint16_t identifier);

// Attaches the program to the socket (SO_ATTACH_FILTER); the error text is the system's.
Result<bool> attach_filter(int descriptor, std::span<const FilterInstruction> program);

}  // namespace quorvane::platform
