#!/usr/bin/env bash
# Installs what building, packaging and testing need on Debian 12.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
  build-essential cmake pkg-config ca-certificates \
  libssl-dev openssl zlib1g-dev libisal-dev libminizip-dev rapidjson-dev \
  libgtest-dev libgmock-dev libbenchmark-dev
