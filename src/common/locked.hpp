#pragma once
// A value with the lock that guards it. Access goes through with(), so the lock is held for
// exactly the span of the callable and a caller cannot forget it.
#include <mutex>
#include <utility>

namespace hv {

template <class T>
class Locked {
 public:
  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}

  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mu_);
    return std::forward<F>(f)(value_);
  }
  template <class F>
  decltype(auto) with(F&& f) const {
    std::lock_guard lock(mu_);
    return std::forward<F>(f)(value_);
  }
  T get() const {
    std::lock_guard lock(mu_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mu_);
    value_ = std::move(value);
  }
  // Moves the value out and leaves a default one behind.
  T take() {
    std::lock_guard lock(mu_);
    return std::exchange(value_, T{});
  }

 private:
  mutable std::mutex mu_;
  T value_{};
};

}  // namespace hv
