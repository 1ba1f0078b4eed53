// Linked into both programs under measurement with -Wl,--wrap=gtk_main: once the window exists and the
// loop is about to run, it watches every web view's load and prints "loaded <steady clock ns>" on stdout
// when the first page has finished loading. The runner (run.py) reads it and measures memory then.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>

extern "C" void __real_gtk_main();

namespace {

gboolean on_load_changed(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count < 2 || g_value_get_enum(&values[1]) != WEBKIT_LOAD_FINISHED) return TRUE;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  std::printf("loaded %lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
  std::fflush(stdout);
  return FALSE;  // once is enough
}

}  // namespace

extern "C" void __wrap_gtk_main() {
  g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0, on_load_changed, nullptr,
                             nullptr);
  __real_gtk_main();
}
