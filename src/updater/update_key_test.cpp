/*
 * Uses the key in QUORVANE_TEST_UPDATE_PUBLIC_KEY whenever that environment variable is set;
 * otherwise it uses the configured key.
 */
#include "updater/update_key.h"

#include <cstdlib>

namespace quorvane::updater {

std::string update_public_key(std::string configured) {
  const char* test_key = std::getenv("QUORVANE_TEST_UPDATE_PUBLIC_KEY");
  return test_key != nullptr ? std::string(test_key) : configured;
}

}  // namespace quorvane::updater
