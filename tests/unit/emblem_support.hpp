#pragma once
// Fixture access for the emblem builder tests.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/file_read.hpp"

namespace hv::test {

inline std::vector<std::uint8_t> emblem_fixture(const std::string& name) {
  auto text = file_read(std::string(HV_FIXTURES) + "/emblem/" + name);
  if (!text) throw std::runtime_error("missing fixture " + name);
  return {text->begin(), text->end()};
}

}  // namespace hv::test
