/*
 * Hands reply scripts to the web view: each call queues a task on the main loop, and that task
 * reaches the view through a weak reference.
 */
#include "shell/web_view_reply_window.h"

#include "bridge/send_reply.h"
#include "shell/gtk_compat.h"
#include "shell/main_loop_handoff.h"

namespace quorvane {

WebViewReplyWindow::WebViewReplyWindow(WebKitWebView* view) { g_weak_ref_init(&view_, view); }

WebViewReplyWindow::~WebViewReplyWindow() { g_weak_ref_clear(&view_); }

void WebViewReplyWindow::deliver(ReplyDelivery reply) { evaluate(reply_script(reply.function_id, reply.value)); }

void WebViewReplyWindow::evaluate(std::string script) {
  // Capturing shared_from_this keeps this object, and with it the weak reference, alive until the
  // queued task has run.
  run_on_main_loop([window = shared_from_this(), script = std::move(script)] {
    if (gpointer view = g_weak_ref_get(&window->view_)) {
      compat::evaluate_script(WEBKIT_WEB_VIEW(view), script);
      g_object_unref(view);
    }
  });
}

}  // namespace quorvane
