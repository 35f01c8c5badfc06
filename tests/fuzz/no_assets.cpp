// The fuzz targets link the library without a page: an empty asset table stands in for the one
// the shell's build generates, so code that looks up a picture simply finds none.
#include "shell/assets.hpp"

const hv::AssetTable& hv::embedded_assets() {
  static const hv::AssetTable empty{};
  return empty;
}
