#pragma once
// A window that keeps every reply delivered to it, from any thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge/reply_window.h"

namespace quorvane::testing {

class RecordingWindow : public ReplyWindow {
 public:
  void deliver(ReplyDelivery reply) override {
    std::lock_guard lock(mutex_);
    replies_.push_back(std::move(reply));
    threads_.push_back(std::this_thread::get_id());
    delivered_.notify_all();
  }

  // Waits for `count` replies; the bound only keeps a broken build from hanging the suite.
  std::vector<ReplyDelivery> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    delivered_.wait_for(lock, std::chrono::seconds(30), [&] { return replies_.size() >= count; });
    return replies_;
  }

  std::vector<ReplyDelivery> replies() {
    std::lock_guard lock(mutex_);
    return replies_;
  }

  // The thread that delivered each reply.
  std::vector<std::thread::id> threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable delivered_;
  std::vector<ReplyDelivery> replies_;
  std::vector<std::thread::id> threads_;
};

}  // namespace quorvane::testing
