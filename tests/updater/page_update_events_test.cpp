/*
 * Tests the builders of the scripts that report update state to the page. Each returns one
 * window.dispatchEvent call with a CustomEvent whose detail is the status or progress as JSON.
 * Quotes are escaped, and an unknown content length is written as null.
 */
#include "updater/page_update_events.h"

#include <gtest/gtest.h>

namespace quorvane::updater {
namespace {

TEST(PageUpdateEvents, DispatchesWindowEventsWithTheirDetails) {
  struct Case {
    std::string script;
    std::string expected;
  };
  const Case cases[] = {
      {status_event_script({"PENDING", std::nullopt}),
       R"(window.dispatchEvent(new CustomEvent("quorvane://update-status", {detail: {"status":"PENDING"}}));)"},
      {status_event_script({"ERROR", "Network error: \"x\"</script>"}),
       R"(window.dispatchEvent(new CustomEvent("quorvane://update-status", {detail: {"error":"Network error: \"x\"</script>","status":"ERROR"}}));)"},
      {progress_event_script({4096, 10000}),
       R"(window.dispatchEvent(new CustomEvent("quorvane://update-download-progress", {detail: {"chunkLength":4096,"contentLength":10000}}));)"},
      {progress_event_script({12, std::nullopt}),
       R"(window.dispatchEvent(new CustomEvent("quorvane://update-download-progress", {detail: {"chunkLength":12,"contentLength":null}}));)"},
  };
  // Compares whole script texts, so any change in key order or escaping fails the test.
  for (const Case& c : cases) EXPECT_EQ(c.script, c.expected);
}

}  // namespace
}  // namespace quorvane::updater
