#pragma once
#include <nlohmann/json.hpp>

namespace hv {
// Generic values (event payloads, answers, spool lines): keys in ascending order.
using json = nlohmann::json;
// Records written from fixed structures keep their field order.
using ordered_json = nlohmann::ordered_json;
}  // namespace hv
