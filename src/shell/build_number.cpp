// The build number on its own, so that a build can be linked with another one: an executable
// that brings its own object of this file (compiled with a different HV_BUILD_NUMBER) takes it
// in place of the library's. Keep nothing else in this file.
#include "shell/version.hpp"

namespace hv {
const char* shell_build_number() { return HV_BUILD_NUMBER; }
}  // namespace hv
