/*
 * Maps a key press to a reload kind. It masks the event state down to the modifiers that matter,
 * rejects any modifier besides Shift and Control, then tests F5 and R.
 */
#include "shell/reload_keys.h"

namespace quorvane {

std::optional<Reload> reload_for_key(guint keyval, GdkModifierType modifiers) {
  constexpr auto kConsidered = static_cast<GdkModifierType>(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK |
                                                            GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK);
  // Bits outside kConsidered, such as the lock and mouse-button bits, drop out here, so Caps Lock
  // never blocks a reload.
  const auto held = static_cast<GdkModifierType>(modifiers & kConsidered);
  const bool shift = (held & GDK_SHIFT_MASK) != 0;
  const bool control = (held & GDK_CONTROL_MASK) != 0;
  const bool others = (held & ~(GDK_SHIFT_MASK | GDK_CONTROL_MASK)) != 0;
  if (others) return std::nullopt;

  if (keyval == GDK_KEY_F5) {
    if (shift && control) return std::nullopt;
    return shift || control ? Reload::bypass_cache : Reload::keep_cache;
  }
  // With Shift (or Caps Lock) the key reports the capital letter.
  if (control && gdk_keyval_to_lower(keyval) == GDK_KEY_r) return shift ? Reload::bypass_cache : Reload::keep_cache;
  return std::nullopt;
}

}  // namespace quorvane
