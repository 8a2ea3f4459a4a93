#!/usr/bin/env bash
# Installs what building, packaging, running and testing need on Debian 12.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
packages=(
  build-essential cmake pkg-config ca-certificates
  libssl-dev openssl zlib1g-dev libisal-dev libminizip-dev rapidjson-dev
  libcurl4-openssl-dev libcpp-httplib-dev libsqlite3-dev sqlite3
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-declarative-dev qt6-webengine-dev qt6-webchannel-dev libqt6webenginecore6-bin
  xvfb xauth x11-utils xdotool fonts-dejavu-core dbus libx11-dev
  qt6-translations-l10n
  clang libclang-rt-14-dev
)
# The script API is also checked in a JavaScript engine.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${packages[@]}"
