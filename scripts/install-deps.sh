#!/usr/bin/env bash
# Installs every Debian 12 package that building, running, testing and
# benchmarking Kontaro need. Does nothing (and never calls apt) when all of
# them are present already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache git
  qt6-base-dev qt6-base-dev-tools libqt6concurrent6 libqt6opengl6-dev
  qt6-qpa-plugins qt6-translations-l10n libgl-dev
  libqcustomplot-dev libxlsxwriter-dev libxml2-dev libzip-dev libdeflate-dev
  libpoppler-qt6-dev zlib1g-dev fonts-urw-base35 fonts-dejavu-core
  xvfb xauth
  desktop-file-utils appstream file dpkg-dev
  clang libclang-rt-14-dev clang-format-14
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Instalando paquetes faltantes: ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
