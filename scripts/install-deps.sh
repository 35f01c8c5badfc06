#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the demo and the benchmark need.
# Idempotent: when everything is present it prints nothing and exits 0.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev bubblewrap xdg-dbus-proxy
  nlohmann-json3-dev libfmt-dev libbrotli-dev libssl-dev
  libsodium-dev libcurl4-openssl-dev libarchive-dev libpng-dev
  googletest libgtest-dev libgmock-dev
  xvfb xauth dbus dbus-x11 at-spi2-core
  openjdk-17-jdk-headless
  nodejs npm chromium
  python3 python3-gi gir1.2-glib-2.0 procps desktop-file-utils
  imagemagick xdotool x11-utils libx11-dev
  libxcb1-dev libglib2.0-dev twm openbox
  clang-16 libclang-rt-16-dev libc++-16-dev libc++abi-16-dev
  libjpeg62-turbo-dev libgif-dev libwebp-dev zlib1g-dev python3-pil
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# nodejs may come from NodeSource or a tarball rather than Debian: accept any node >= 20.
if [[ " ${missing[*]} " == *" nodejs "* ]] && command -v node >/dev/null 2>&1; then
  missing=("${missing[@]/nodejs}")
fi
if [[ " ${missing[*]} " == *" npm "* ]] && command -v npm >/dev/null 2>&1; then
  missing=("${missing[@]/npm}")
fi
if [[ " ${missing[*]} " == *" openjdk-17-jdk-headless "* ]] && command -v javac >/dev/null 2>&1; then
  missing=("${missing[@]/openjdk-17-jdk-headless}")
fi
read -r -a missing <<<"${missing[*]}"

[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
