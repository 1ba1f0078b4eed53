/*
 * Tests run_on_main_loop, which hands a callable to the GLib default main context. Called from
 * another thread, the work is queued and runs later, in submission order, on the thread that
 * iterates the context. Called on the context's own thread, it runs at once.
 */
#include "shell/main_loop_handoff.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quorvane {
namespace {

// Dispatches every pending source without blocking, so queued work runs here on the test thread.
void iterate_main_context() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(MainLoopHandoff, WorkFromAWorkerWaitsForTheLoopAndRunsThereInOrder) {
  const std::thread::id main_thread = std::this_thread::get_id();
  std::vector<int> order;
  std::vector<std::thread::id> ran_on;
  // No loop iterates the default context meanwhile, so the worker could acquire it for itself.
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      run_on_main_loop([&, i] {
        order.push_back(i);
        ran_on.push_back(std::this_thread::get_id());
      });
    }
  });
  worker.join();
  EXPECT_TRUE(order.empty());

  iterate_main_context();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(ran_on, std::vector<std::thread::id>(3, main_thread));
}

TEST(MainLoopHandoff, WorkOnTheLoopsOwnThreadRunsBeforeTheCallReturns) {
  struct Probe {
    bool ran = false;
    bool ran_before_return = false;
  } probe;
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* inside = static_cast<Probe*>(data);
        run_on_main_loop([inside] { inside->ran = true; });
        // Read right after the call returns, so it is true only if the work ran synchronously
        // inside the call.
        inside->ran_before_return = inside->ran;
        return G_SOURCE_REMOVE;
      },
      &probe);
  iterate_main_context();
  EXPECT_TRUE(probe.ran_before_return);
}

}  // namespace
}  // namespace quorvane
