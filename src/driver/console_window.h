#pragma once
// The driver's window: replies become lines on standard output, errors lines on standard error.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string_view>

#include "bridge/reply_window.h"

namespace quorvane::driver {

class ConsoleWindow {
 public:
  // A handle for one posted text. It is released once its request is answered (or dropped
  // unanswered), so the number of open handles is the number of replies still to come.
  ReplyWindowHandle open();

  void write_reply(const ReplyDelivery& reply);
  void write_error(std::string_view text);

  // Returns once every handle given out has been released.
  void wait_until_answered();

 private:
  class RequestWindow;
  void release();

  std::mutex mutex_;  // one whole line at a time, replies come from worker threads
  std::condition_variable released_;
  std::size_t open_handles_ = 0;
};

}  // namespace quorvane::driver
