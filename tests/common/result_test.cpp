/*
 * Checks that Result<std::string> keeps a value and a fail() error apart, though both are text.
 */
#include "common/result.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(Result, HoldsValueOrErrorEvenWhenBothAreText) {
  Result<std::string> value = std::string("records");
  Result<std::string> error = fail("Invalid IP address");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value.value(), "records");
  ASSERT_FALSE(error.ok());
  EXPECT_EQ(error.error(), "Invalid IP address");
}

}  // namespace
}  // namespace quorvane
