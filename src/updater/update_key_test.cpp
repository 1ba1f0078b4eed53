#include "updater/update_key.h"

#include <cstdlib>

#include "updater/build_settings.h"

namespace quorvane::updater {

std::string update_public_key() {
  const char* test_key = std::getenv("QUORVANE_TEST_UPDATE_PUBLIC_KEY");
  return test_key != nullptr ? std::string(test_key) : std::string(build_settings::public_key);
}

}  // namespace quorvane::updater
