#pragma once
// Owners for GLib objects: one reference each, and signal handlers that are disconnected with their owner.

#include <memory>

#include <glib-object.h>

namespace quorvane {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Holds one reference (adopted, not added).
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// One connected handler; disconnected on destruction unless its instance has gone already.
class SignalConnection {
 public:
  SignalConnection(gpointer instance, const char* signal, GCallback callback, gpointer data)
      : id_(g_signal_connect(instance, signal, callback, data)) {
    g_weak_ref_init(&instance_, instance);
  }
  ~SignalConnection() {
    if (gpointer instance = g_weak_ref_get(&instance_)) {
      g_signal_handler_disconnect(instance, id_);
      g_object_unref(instance);
    }
    g_weak_ref_clear(&instance_);
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  SignalConnection(SignalConnection&&) = delete;
  SignalConnection& operator=(SignalConnection&&) = delete;

 private:
  GWeakRef instance_;
  gulong id_;
};

}  // namespace quorvane
