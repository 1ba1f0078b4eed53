// "pings" through quorvane-driver: the real routing, dispatcher, command task and run time, on the
// host (raw socket) and inside private network namespaces made by in_private_net.

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvane {
namespace {

// One reply line of the driver: whether it reported success, and the value it carried, stored
// under its id by drive.
struct Reply {
  bool ok = false;
  nlohmann::json value;
};

// Feeds the posted texts to the driver (started behind `prefix`) and collects its replies by id.
std::map<std::uint64_t, Reply> drive(const std::string& prefix, const std::vector<std::string>& posted) {
  // mkstemp replaces the XXXXXX with a unique suffix; the file holds the posted texts, one per
  // line, and becomes the driver's standard input.
  char input_path[] = "/tmp/quorvane-pings-XXXXXX";
  const int fd = mkstemp(input_path);
  if (fd < 0) ADD_FAILURE() << "mkstemp failed";
  std::string text;
  for (const auto& line : posted) text += line + "\n";
  EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  // The prefix goes before the single-quoted driver path; with an empty prefix the shell starts
  // the driver directly on the host.
  const std::string command = prefix + " '" QUORVANE_DRIVER "' <" + input_path;
  std::map<std::uint64_t, Reply> replies;
  if (FILE* out = popen(command.c_str(), "r")) {
    char line[4096];
    while (fgets(line, sizeof line, out)) {
      const auto reply = nlohmann::json::parse(line);
      // Every output line must be a JSON object with id, ok and value; a later reply with the same
      // id overwrites an earlier one.
      replies[reply.at("id").get<std::uint64_t>()] = {reply.at("ok").get<bool>(), reply.at("value")};
    }
    // pclose hands back the shell's exit status, so a driver that exits nonzero fails the test.
    EXPECT_EQ(pclose(out), 0) << command;
  }
  unlink(input_path);
  return replies;
}

const std::string kPrivateNet = "'" QUORVANE_PRIVATE_NET "'";
// Each probe names a callback id for success and an error id for failure: 1 and 3 on success, 2
// and 4 on failure.
const std::vector<std::string> kLoopbackProbes = {
    R"({"cmd":"pings","callback":1,"error":2,"address":"127.0.0.1"})",
    R"({"cmd":"pings","callback":3,"error":4,"address":"::1"})",
};

void expect_latencies(const std::map<std::uint64_t, Reply>& replies) {
  ASSERT_EQ(replies.size(), 2U);
  for (const std::uint64_t id : {1, 3}) {
    ASSERT_TRUE(replies.count(id)) << "no success reply for id " << id;
    const Reply& reply = replies.at(id);
    ASSERT_TRUE(reply.value.is_number_integer()) << reply.value.dump();
    EXPECT_GE(reply.value.get<std::int64_t>(), 0);
  }
}

TEST(PingsThroughDriver, RawSocketOnTheHost) {
  auto posted = kLoopbackProbes;
  // The key "Address" does not match the required "address", so this probe is answered on error id
  // 6.
  posted.push_back(R"({"cmd":"pings","callback":5,"error":6,"Address":"127.0.0.1"})");
  // The trailing space makes the address unparsable, so error id 8 answers.
  posted.push_back(R"({"cmd":"pings","callback":7,"error":8,"address":"127.0.0.1 "})");
  auto replies = drive("", posted);
  ASSERT_EQ(replies.size(), 4U);
  EXPECT_EQ(replies[6].value,
            "invalid args `address` for command `pings`: command pings missing required key address");
  EXPECT_EQ(replies[8].value, "Invalid IP address");
  // Dropping the two error replies leaves ids 1 and 3, the two replies expect_latencies requires.
  replies.erase(6);
  replies.erase(8);
  expect_latencies(replies);
}

TEST(PingsThroughDriver, PingSocketInAPrivateNamespace) {
  expect_latencies(drive(kPrivateNet + " --ping-group --", kLoopbackProbes));
}

TEST(PingsThroughDriver, TimeoutWhenEchoRepliesAreSwitchedOff) {
  // With echo replies ignored, each probe answers on its error id instead: 2 and 4.
  const auto replies = drive(kPrivateNet + " --ignore-echo --", kLoopbackProbes);
  ASSERT_EQ(replies.size(), 2U);
  for (const std::uint64_t id : {2, 4}) {
    ASSERT_TRUE(replies.count(id)) << "no failure reply for id " << id;
    EXPECT_FALSE(replies.at(id).ok);
    EXPECT_EQ(replies.at(id).value, "Request timeout for icmp_seq 0");
  }
}

}  // namespace
}  // namespace quorvane
