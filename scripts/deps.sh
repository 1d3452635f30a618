#!/usr/bin/env bash
# Installs the Debian packages the project needs; does nothing when all are present.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config git
  qt6-base-dev qt6-svg-dev qt6-image-formats-plugins libqt6svg6
  qt6-translations-l10n
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libyuv-dev libgif-dev
  libcurl4-openssl-dev libasound2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils fonts-nanum xdotool openbox icewm fluxbox xserver-xephyr
  clang libclang-rt-14-dev
  libxcb1-dev
  trayer wmctrl imagemagick python3 python3-pil xdg-utils desktop-file-utils
  libtesseract-dev tesseract-ocr-eng tesseract-ocr-kor tesseract-ocr-osd libleptonica-dev poppler-utils libturbojpeg0-dev
  libwmf-dev fonts-urw-base35 x11-xserver-utils fonts-unfonts-core fonts-liberation fonts-liberation2
  exo-utils libglib2.0-bin shared-mime-info
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
