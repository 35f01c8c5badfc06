#include "core/link_token.hpp"

#include <array>

#include "common/text.hpp"
#include "platform/random.hpp"

namespace hv {

std::string link_token_new() {
  std::array<unsigned char, 24> bytes{};
  os_random(bytes);
  return hex_lower(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace hv
