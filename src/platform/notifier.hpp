#pragma once
// Desktop notifications: showing one and learning what became of it.
#include <cstdint>
#include <string>

#include "common/result.hpp"

namespace hv {

enum class NotifyOutcome { Activated, Dismissed, Failed };

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows a notification with the "default" action under the shell's desktop entry; answers
  // a handle to wait on, or the notification layer's error text. `body` is already escaped for
  // markup.
  virtual Result<std::uint64_t> show(const std::string& title, const std::string& body) = 0;
  // Blocks until the notification is activated, dismissed, or its fate cannot be learned (the
  // bus closed, or the service that showed it went away).
  virtual NotifyOutcome wait(std::uint64_t handle) = 0;
};

// The session bus's org.freedesktop.Notifications service, one for the process.
Notifier& desktop_notifier();

}  // namespace hv
