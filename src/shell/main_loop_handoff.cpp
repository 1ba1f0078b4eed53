#include "shell/main_loop_handoff.h"

#include <glib.h>

namespace quorvane {
namespace {

gboolean run_queued(gpointer work) {
  (*static_cast<std::function<void()>*>(work))();
  return G_SOURCE_REMOVE;
}

void free_queued(gpointer work) { delete static_cast<std::function<void()>*>(work); }

}  // namespace

void run_on_main_loop(std::function<void()> work) {
  GMainContext* loop_context = g_main_context_default();
  // Owning the context means iterating it right now. g_main_context_invoke would instead run the work on
  // any thread that merely manages to acquire the context, as a worker can before the loop starts.
  if (g_main_context_is_owner(loop_context)) {
    work();
    return;
  }
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_queued, new std::function<void()>(std::move(work)), free_queued);
  g_source_attach(source, loop_context);
  g_source_unref(source);
}

}  // namespace quorvane
