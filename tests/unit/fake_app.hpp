#pragma once
// A fake application handle for unit tests: records every event, runs posted work at once, has
// no windows. Safe to emit into from any thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.hpp"

namespace hv {

class FakeApp : public App {
 public:
  struct Event {
    std::string name;
    json payload;
  };

  void emit(std::string_view event, const json& payload) override {
    std::lock_guard lock(mu_);
    events_.push_back({std::string(event), payload});
    ++counts_[events_.back().name];
    cv_.notify_all();
  }
  // Records how many payloads each batch held, then emits them one by one.
  void emit_texts(std::string_view event, const TextBatch& json_texts) override {
    {
      std::lock_guard lock(mu_);
      text_batches_.push_back(json_texts.size());
    }
    App::emit_texts(event, json_texts);
  }
  std::vector<std::size_t> text_batches() const {
    std::lock_guard lock(mu_);
    return text_batches_;
  }
  void post(std::function<void()> fn) override { fn(); }
  // Whether the main window exists; commands that need one find none unless a test says so.
  std::atomic<bool> has_window{false};
  bool window_exists(std::string_view) override { return has_window; }
  Result<bool> window_visible(std::string_view) override { return false; }
  // Counts the shows that bring the window forward (with the focus).
  Status window_show(std::string_view, bool focus) override {
    std::lock_guard lock(mu_);
    if (focus) ++shown_;
    return {};
  }
  int shown() const {
    std::lock_guard lock(mu_);
    return shown_;
  }
  // The activation tokens handed to the window, in order.
  Status window_activation(std::string_view, const std::string& token) override {
    std::lock_guard lock(mu_);
    activations_.push_back(token);
    return {};
  }
  std::vector<std::string> activations() const {
    std::lock_guard lock(mu_);
    return activations_;
  }
  // The opener and the file dialog record what they were asked and answer what the test set.
  Status open_uri(const std::string& uri) override {
    std::lock_guard lock(mu_);
    opened_.push_back(uri);
    return open_answer;
  }
  Status open_path(const std::filesystem::path& path) override {
    std::lock_guard lock(mu_);
    opened_.push_back(path.string());
    return open_answer;
  }
  void file_dialog(FileDialogRequest request, FileDialogDone done) override {
    std::optional<std::filesystem::path> answer;
    {
      std::lock_guard lock(mu_);
      dialogs_.push_back(std::move(request));
      answer = dialog_answer;
    }
    done(std::move(answer));
  }
  void browser_keys_off() override {}
  [[noreturn]] void exit(int) override { std::abort(); }
  Status restart(const std::vector<std::string>&, const std::vector<std::string>&) override {
    return fail("no restart in tests");
  }

  // The payloads of the events of that name, in arrival order.
  std::vector<json> payloads(std::string_view name) const {
    std::lock_guard lock(mu_);
    std::vector<json> out;
    for (const auto& e : events_)
      if (e.name == name) out.push_back(e.payload);
    return out;
  }
  std::vector<Event> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mu_);
    return opened_;
  }
  std::vector<FileDialogRequest> dialogs() const {
    std::lock_guard lock(mu_);
    return dialogs_;
  }
  Status open_answer;                                   // set before the call
  std::optional<std::filesystem::path> dialog_answer;  // set before the call
  // Waits until at least `count` events of that name have arrived.
  bool wait_for(std::string_view name, std::size_t count = 1,
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock lock(mu_);
    // A count kept per name: a waiter woken by every one of tens of thousands of events must not
    // walk them all each time.
    return cv_.wait_for(lock, timeout, [&] {
      auto it = counts_.find(name);
      return it != counts_.end() && it->second >= count;
    });
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<Event> events_;
  std::map<std::string, std::size_t, std::less<>> counts_;
  std::vector<std::string> opened_;
  std::vector<std::size_t> text_batches_;
  std::vector<std::string> activations_;
  std::vector<FileDialogRequest> dialogs_;
  int shown_ = 0;
};

// An application handle for tests that start detached threads (the link's, the boot's): it is
// never destroyed, so a thread that outlives its test never touches a dead object.
inline FakeApp& lasting_fake_app() {
  static auto* apps = new std::vector<std::unique_ptr<FakeApp>>;
  static std::mutex mu;
  std::lock_guard lock(mu);
  apps->push_back(std::make_unique<FakeApp>());
  return *apps->back();
}

// Records the answer of one call, which may come from another thread.
class CapturedReply : public Reply {
 public:
  void resolve(Result<json> a) override {
    std::lock_guard lock(mu_);
    answer_ = std::move(a);
    cv_.notify_all();
  }
  // The answer if it comes within the time-out.
  std::optional<Result<json>> wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, timeout, [&] { return answer_.has_value(); });
    return answer_;
  }
  // The answer, or "no answer" after 5 seconds.
  Result<json> get() { return wait(std::chrono::seconds(5)).value_or(fail("no answer")); }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<Result<json>> answer_;
};

}  // namespace hv
