#pragma once
// Failures are values: a fallible function answers the value or the error text.
#include <expected>
#include <string>

namespace hv {

template <class T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace hv
