/*
 * Test-build variant: enable turns on automation for the context. When a session starts, it is
 * given the product name and version from the package info, and each request for a new web view is
 * answered with the one existing view.
 */
#include "shell/automation.h"

#include <cstdio>

namespace quorvane::automation {
namespace {

struct Target {
  WebKitWebView* view;
  const PackageInfo* package;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Target*>(data)->view;  // the one window; the session never gets another
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const auto* target = static_cast<Target*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, target->package->product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // Numbers the version does not supply stay 0, so "2.5" reports 2.5.0; anything after the third
  // number is ignored.
  std::sscanf(target->package->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The target lives for the whole process, so it can be passed on as handler data with no
  // cleanup.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

bool allowed() { return true; }

void enable(WebKitWebContext* context, WebKitWebView* view, const PackageInfo& package) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  // Lives as long as the process, like the window it names.
  auto* target = new Target{view, &package};
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), target);
}

}  // namespace quorvane::automation
