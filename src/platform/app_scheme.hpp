#pragma once
// One answer to a request of the app scheme (hvapp://localhost/...), as the window layer hands
// it to the webview. What is served, and with which headers, is decided above this layer.
#include <string>
#include <utility>
#include <vector>

namespace hv {

struct AssetResponse {
  int status;
  std::string content_type;  // a bare MIME type, no parameters
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

}  // namespace hv
