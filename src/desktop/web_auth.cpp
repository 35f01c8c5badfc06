#include "desktop/web_auth.hpp"

#include <condition_variable>
#include <mutex>

#include "common/url.hpp"

namespace hv {

namespace {

// One-shot hand-over from the window's navigation check to the waiting call: the first value
// sent counts; none means the window went without a redirect.
class HandOver {
 public:
  void send(std::optional<std::string> value) {
    {
      std::lock_guard lock(mu_);
      if (done_) return;
      done_ = true;
      value_ = std::move(value);
    }
    cv_.notify_all();
  }
  std::optional<std::string> wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return done_; });
    return value_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::optional<std::string> value_;
};

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool path_within(std::string_view path, std::string_view base) {
  if (!path.starts_with(base)) return false;
  return path.size() == base.size() || base.ends_with('/') || path[base.size()] == '/';
}

}  // namespace

Result<std::string> web_auth_login_url(std::string_view url) {
  auto parts = url_parse(url);
  if (!parts) return fail(parts.error());
  if (parts->scheme != "https" && parts->scheme != "http") return fail(std::string(kOnlyHttpLogin));
  // A login page takes a password: in the clear only when it never leaves the machine.
  if (parts->scheme == "http" && !url_host_is_loopback(parts->host)) return fail(std::string(kLoginNeedsHttps));
  return url_normalise(url);
}

Result<RedirectTarget> redirect_target(std::string_view redirect) {
  auto parts = url_parse(redirect);
  if (!parts) return fail(parts.error());
  auto text = url_normalise(redirect);
  if (!text) return fail(text.error());
  RedirectTarget t;
  t.scheme = parts->scheme;
  t.host = lower(parts->host);
  t.port = parts->port;
  t.path = parts->path;
  t.text = *text;
  t.has_rest = t.text.find_first_of("?#") != std::string::npos;
  return t;
}

std::optional<std::string> web_auth_redirect_catch(const RedirectTarget& target, std::string_view navigation) {
  auto parts = url_parse(navigation);
  if (!parts) return std::nullopt;
  if (parts->scheme != target.scheme || lower(parts->host) != target.host || parts->port != target.port)
    return std::nullopt;
  if (!path_within(parts->path, target.path)) return std::nullopt;
  auto text = url_normalise(navigation);
  if (!text) return std::nullopt;
  if (target.has_rest && !text->starts_with(target.text)) return std::nullopt;
  return *text;
}

std::function<Result<json>()> web_auth_start(App& app, const std::shared_ptr<WebAuthWindows>& windows,
                                             std::string_view url, std::string_view redirect,
                                             std::string_view title) {
  auto login = web_auth_login_url(url);
  if (!login) return [error = login.error()]() -> Result<json> { return fail(error); };
  auto target = redirect_target(redirect);
  if (!target) return [error = target.error()]() -> Result<json> { return fail(error); };

  // One window at a time: the one still open goes at once and its call answers null.
  if (windows->current) app.web_window_close(windows->window_id);
  windows->current.reset();

  auto hand_over = std::make_shared<HandOver>();
  const std::uint64_t serial = ++windows->serial;
  WebWindowSpec spec;
  spec.label = std::string(kWebAuthLabel);
  spec.url = *login;
  spec.title = std::string(title);
  spec.refuse = [hand_over, target = *target](const std::string& navigation) {
    auto caught = web_auth_redirect_catch(target, navigation);
    if (!caught) return false;
    // Only the first caught address counts; the redirect address is never loaded.
    hand_over->send(std::move(*caught));
    return true;
  };
  spec.closed = [hand_over, windows, serial] {
    if (windows->current == serial) windows->current.reset();
    hand_over->send(std::nullopt);
  };
  auto id = app.web_window_open(std::move(spec));
  if (!id) return [error = id.error()]() -> Result<json> { return fail(error); };
  windows->current = serial;
  windows->window_id = *id;

  return [&app, windows, hand_over, serial, id = *id]() -> Result<json> {
    std::optional<std::string> answer = hand_over->wait();
    // The window this call opened closes, unless a later call replaced it already.
    app.post([&app, windows, serial, id] {
      if (windows->current != serial) return;
      windows->current.reset();
      app.web_window_close(id);
    });
    return answer ? json(*answer) : json(nullptr);
  };
}

void web_auth_cancel(App& app, WebAuthWindows& windows) {
  // Closing the window runs its `closed`, which forgets it and ends the waiting call with null.
  if (windows.current) app.web_window_close(windows.window_id);
}

}  // namespace hv
