#pragma once
// Work that must run on the thread of the window's main loop (the default GLib context), such as any
// call into WebKit, handed over from whichever thread has it.

#include <functional>

namespace quorvane {

// Runs `work` at once when the calling thread is the one iterating the default context; otherwise queues
// it there as an idle source, behind what was queued before. A worker never runs it itself, also while no
// loop iterates yet: then it waits until the loop starts.
void run_on_main_loop(std::function<void()> work);

}  // namespace quorvane
