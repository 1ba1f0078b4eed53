#pragma once
// The public key that update packages must be signed with.

#include <string>

namespace quorvane::updater {

// `configured` is the key of the configuration (a build setting). The product links
// update_key_build.cpp, which returns it unchanged. The window's test build (quorvane-automation) links
// update_key_test.cpp, which lets an end-to-end test sign packages with a key of its own, given in
// QUORVANE_TEST_UPDATE_PUBLIC_KEY.
std::string update_public_key(std::string configured);

}  // namespace quorvane::updater
