#include "shell/web_view_reply_window.h"

#include "bridge/send_reply.h"
#include "shell/gtk_compat.h"

namespace quorvane {
namespace {

struct PendingScript {
  std::shared_ptr<WebViewReplyWindow> window;
  std::string script;
};

void free_pending(gpointer data) { delete static_cast<PendingScript*>(data); }

}  // namespace

WebViewReplyWindow::WebViewReplyWindow(WebKitWebView* view) { g_weak_ref_init(&view_, view); }

WebViewReplyWindow::~WebViewReplyWindow() { g_weak_ref_clear(&view_); }

void WebViewReplyWindow::deliver(ReplyDelivery reply) { evaluate(reply_script(reply.function_id, reply.value)); }

void WebViewReplyWindow::evaluate(std::string script) {
  // The default context is the GTK main loop's: invoke runs the call right away when this thread owns it,
  // otherwise queues it there, in order.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &WebViewReplyWindow::evaluate_now,
                             new PendingScript{shared_from_this(), std::move(script)}, free_pending);
}

gboolean WebViewReplyWindow::evaluate_now(gpointer data) {
  const auto* pending = static_cast<PendingScript*>(data);
  if (gpointer view = g_weak_ref_get(&pending->window->view_)) {
    compat::evaluate_script(WEBKIT_WEB_VIEW(view), pending->script);
    g_object_unref(view);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace quorvane
