// The public key of the test key pair made in the build tree, which the test shells trust in place
// of the build setting. HV_CHANNEL_KEY_OVERRIDE names its file; an empty answer means none.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "common/text.hpp"

#ifndef HV_CHANNEL_KEY_OVERRIDE
#error "HV_CHANNEL_KEY_OVERRIDE must name the test channel's public key file"
#endif

namespace hvtest {

inline std::string test_channel_key() {
  std::ifstream in(HV_CHANNEL_KEY_OVERRIDE, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return std::string(hv::trim(text));
}

}  // namespace hvtest
