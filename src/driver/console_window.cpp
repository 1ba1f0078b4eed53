/*
 * Writes each reply as one JSON line on standard output and counts the reply handles still open:
 * open counts one up and hands out a handle whose destructor counts it down, which lets
 * wait_until_answered block until all of them are gone.
 */
#include "driver/console_window.h"

#include <cstdio>
#include <memory>
#include <string>

namespace quorvane::driver {

class ConsoleWindow::RequestWindow : public ReplyWindow {
 public:
  explicit RequestWindow(ConsoleWindow& console) : console_(console) {}
  // Releasing in the destructor means a handle dropped without a reply unblocks the waiter just as
  // an answered one does.
  ~RequestWindow() override { console_.release(); }
  RequestWindow(const RequestWindow&) = delete;
  RequestWindow& operator=(const RequestWindow&) = delete;

  void deliver(ReplyDelivery reply) override { console_.write_reply(reply); }

 private:
  ConsoleWindow& console_;
};

ReplyWindowHandle ConsoleWindow::open() {
  {
    std::lock_guard lock(mutex_);
    ++open_handles_;
  }
  return std::make_shared<RequestWindow>(*this);
}

void ConsoleWindow::write_reply(const ReplyDelivery& reply) {
  // Written by hand so the keys keep this order.
  std::string line = "{\"id\":" + std::to_string(reply.function_id) + ",\"ok\":" + (reply.ok ? "true" : "false") +
                     ",\"value\":" + reply.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                     "}\n";
  // The line is built before the lock is taken; only the write and flush hold it, so lines from
  // worker threads never interleave.
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void ConsoleWindow::write_error(std::string_view text) {
  std::string line = std::string(text) + "\n";
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void ConsoleWindow::wait_until_answered() {
  std::unique_lock lock(mutex_);
  released_.wait(lock, [this] { return open_handles_ == 0; });
}

void ConsoleWindow::release() {
  std::lock_guard lock(mutex_);
  --open_handles_;
  released_.notify_all();
}

}  // namespace quorvane::driver
