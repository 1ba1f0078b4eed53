/*
 * Checks stays_in_app against a table of addresses, each with an optional development URL and the
 * expected answer. The custom scheme's own origin, its blobs and about:blank stay in the app.
 * Lookalike hosts, other sites and local files do not.
 */
#include "shell/app_origin.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(StaysInApp, OnlyTheOwnOriginAndThePagesOwnDocuments) {
  // Passed only in the cases that test it; without it the same loopback address is refused, and
  // with it a different port is still refused.
  const std::optional<std::string> dev = "http://localhost:1420";
  const std::tuple<std::string_view, std::optional<std::string>, bool> cases[] = {
      {"quorvane://localhost/", std::nullopt, true},
      {"quorvane://localhost/settings", std::nullopt, true},
      {"quorvane://localhost", std::nullopt, true},
      {"quorvane://localhost.evil/", std::nullopt, false},
      {"blob:quorvane://localhost/0b1e", std::nullopt, true},
      {"about:blank", std::nullopt, true},
      {"https://example.org/", std::nullopt, false},
      {"http://localhost:1420/", std::nullopt, false},
      {"http://localhost:1420/", dev, true},
      {"http://localhost:14200/", dev, false},
      {"file:///etc/passwd", std::nullopt, false},
  };
  for (const auto& [uri, dev_url, expected] : cases) EXPECT_EQ(stays_in_app(uri, dev_url), expected) << uri;
}

}  // namespace
}  // namespace quorvane
