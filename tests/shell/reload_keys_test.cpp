/*
 * Tests reload_for_key, which maps a key and its modifier state to a reload kind or to none. F5
 * and Ctrl+R reload normally, and adding Shift, or Ctrl for F5, bypasses the cache. Caps Lock and
 * Num Lock are ignored. Alt, Super, Ctrl+Shift on F5 and other keys give no reload.
 */
#include "shell/reload_keys.h"

#include <gtest/gtest.h>

#include <optional>

namespace quorvane {
namespace {

struct KeyCase {
  const char* what;
  guint keyval;
  unsigned modifiers;
  // Empty when the key press should trigger no reload at all.
  std::optional<Reload> expected;
};

constexpr unsigned kNone = 0;
constexpr unsigned kShift = GDK_SHIFT_MASK;
constexpr unsigned kControl = GDK_CONTROL_MASK;
constexpr unsigned kLocks = GDK_LOCK_MASK | GDK_MOD2_MASK;  // Caps Lock, Num Lock

TEST(ReloadKeys, BrowserBindings) {
  const KeyCase cases[] = {
      {"F5", GDK_KEY_F5, kNone, Reload::keep_cache},
      {"F5 with the locks on", GDK_KEY_F5, kLocks, Reload::keep_cache},
      {"Shift+F5", GDK_KEY_F5, kShift, Reload::bypass_cache},
      {"Ctrl+F5", GDK_KEY_F5, kControl, Reload::bypass_cache},
      {"Ctrl+R", GDK_KEY_r, kControl, Reload::keep_cache},
      {"Ctrl+R with Caps Lock", GDK_KEY_R, kControl | GDK_LOCK_MASK, Reload::keep_cache},
      {"Ctrl+Shift+R", GDK_KEY_R, kControl | kShift, Reload::bypass_cache},
      {"Ctrl+Shift+R with Num Lock", GDK_KEY_R, kControl | kShift | GDK_MOD2_MASK, Reload::bypass_cache},
      {"R alone", GDK_KEY_r, kNone, std::nullopt},
      {"Shift+R", GDK_KEY_R, kShift, std::nullopt},
      {"Alt+F5", GDK_KEY_F5, GDK_MOD1_MASK, std::nullopt},
      {"Ctrl+Alt+R", GDK_KEY_r, kControl | GDK_MOD1_MASK, std::nullopt},
      {"Super+R", GDK_KEY_r, kControl | GDK_SUPER_MASK, std::nullopt},
      {"Ctrl+Shift+F5", GDK_KEY_F5, kControl | kShift, std::nullopt},
      {"F6", GDK_KEY_F6, kNone, std::nullopt},
      {"Ctrl+T", GDK_KEY_t, kControl, std::nullopt},
  };
  for (const KeyCase& key : cases) {
    // Modifiers are kept as plain unsigned values in the table so masks can be or-ed together,
    // then cast back to GdkModifierType for the call.
    EXPECT_EQ(reload_for_key(key.keyval, static_cast<GdkModifierType>(key.modifiers)), key.expected) << key.what;
  }
}

}  // namespace
}  // namespace quorvane
