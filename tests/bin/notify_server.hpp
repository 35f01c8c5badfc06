#pragma once
// A notification server standing in on the session bus: owns org.freedesktop.Notifications on
// a private connection, records every Notify call and emits the outcome signals on demand.
#include <gio/gio.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hvtest {

struct NotifyCall {
  std::string app_name, icon, summary, body, desktop_entry;
  std::vector<std::string> actions;
  std::uint32_t id = 0;
};

class NotifyServer {
 public:
  NotifyServer();
  ~NotifyServer();
  bool owned() const { return owned_; }
  // Waits until `n` Notify calls arrived; answers what they were.
  std::vector<NotifyCall> wait_calls(std::size_t n, std::chrono::milliseconds timeout);
  // What a user's click on the notification makes a server send.
  void activate(std::uint32_t id);

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* params, GDBusMethodInvocation* inv, gpointer self);
  void run();

  std::thread thread_;
  GMainContext* ctx_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* conn_ = nullptr;
  bool owned_ = false;
  std::mutex mu_;
  std::condition_variable cv_;
  bool ready_ = false;
  std::vector<NotifyCall> calls_;
};

}  // namespace hvtest
