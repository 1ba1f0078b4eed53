#pragma once
// The bridge's view of the window: replies are evaluated in its web view on the main loop's thread.

#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "bridge/reply_window.h"

namespace quorvane {

class WebViewReplyWindow final : public ReplyWindow,
                                 public std::enable_shared_from_this<WebViewReplyWindow> {
 public:
  // Keeps only a weak reference on the view. Owned by a shared_ptr (the bridge's handle).
  explicit WebViewReplyWindow(WebKitWebView* view);
  ~WebViewReplyWindow() override;
  WebViewReplyWindow(const WebViewReplyWindow&) = delete;
  WebViewReplyWindow& operator=(const WebViewReplyWindow&) = delete;
  WebViewReplyWindow(WebViewReplyWindow&&) = delete;
  WebViewReplyWindow& operator=(WebViewReplyWindow&&) = delete;

  // Any thread: builds the reply script and evaluates it on the main loop, at once when called there
  // while the loop iterates.
  void deliver(ReplyDelivery reply) override;

  // Any thread: evaluates `script` in the web view on the main loop; dropped when the view has gone.
  void evaluate(std::string script);

 private:
  GWeakRef view_;
};

}  // namespace quorvane
