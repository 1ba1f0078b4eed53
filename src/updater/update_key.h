#pragma once
// The public key that update packages must be signed with.

#include <string>

namespace quorvane::updater {

// The product links update_key_build.cpp (the build setting, nothing else). The test build of the
// window (quorvane-automation) links update_key_test.cpp, which lets an end-to-end test sign packages
// with a key of its own through QUORVANE_TEST_UPDATE_PUBLIC_KEY.
std::string update_public_key();

}  // namespace quorvane::updater
