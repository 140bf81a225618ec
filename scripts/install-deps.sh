#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential g++ cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  libpcre2-dev qtkeychain-qt6-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev
  fonts-dejavu-core xvfb xdotool libxcb1-dev xdg-utils
  python3 python3-aiosmtpd openssl procps
)

need=()
for p in "${PACKAGES[@]}" inn2; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || need+=("$p")
done
[ ${#need[@]} -eq 0 ] && { echo "install-deps: everything is installed"; exit 0; }

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q || true
$SUDO apt-get install -y -q --no-install-recommends "${PACKAGES[@]}"

# inn2's configure step stops when the host name carries no domain: give
# inn.conf one before the package configures, then let dpkg finish.
if ! dpkg-query -W -f='${Status}' inn2 2>/dev/null | grep -q '^install ok installed$'; then
  $SUDO apt-get install -y -q --no-install-recommends inn2 || true
  if [ -f /etc/news/inn.conf ]; then
    if ! grep -qE '^domain:[[:space:]]*[^[:space:]]' /etc/news/inn.conf; then
      $SUDO sed -i -E 's/^#?[[:space:]]*domain:.*$/domain: localdomain.test/' /etc/news/inn.conf
      grep -qE '^domain:' /etc/news/inn.conf || echo 'domain: localdomain.test' | $SUDO tee -a /etc/news/inn.conf >/dev/null
    fi
    if ! grep -qE '^pathhost:[[:space:]]*[^[:space:]]' /etc/news/inn.conf; then
      $SUDO sed -i -E 's/^#?[[:space:]]*pathhost:.*$/pathhost: news.localdomain.test/' /etc/news/inn.conf
      grep -qE '^pathhost:' /etc/news/inn.conf || echo 'pathhost: news.localdomain.test' | $SUDO tee -a /etc/news/inn.conf >/dev/null
    fi
  fi
  $SUDO dpkg --configure -a
fi
echo "install-deps: done"
