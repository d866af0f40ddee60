#!/usr/bin/env bash
# Installs everything needed to build, test and run kxNoteCore on Debian (run as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
PKGS=(
  build-essential cmake pkg-config git ca-certificates curl
  qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools
  libqt5sql5-sqlite libqt5svg5-dev
  qtwebengine5-dev libqt5webchannel5-dev
  libcpp-httplib-dev libboost-dev libssl-dev zlib1g-dev libbrotli-dev libsqlite3-dev
  postgresql libpqxx-dev nginx
  libbenchmark-dev
  clang libclang-rt-14-dev llvm
  xvfb xauth fonts-dejavu-core fonts-wqy-microhei
  # Driving and photographing the demo under Xvfb by hand (xdotool, import).
  xdotool imagemagick
  qttranslations5-l10n
  # the real documents tst_kxnoteserver_relevance searches in
  postgresql-doc-15 qtbase5-doc-html manpages-zh
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
# The note page editor is bundled with npm at build time; the machine's own node is fine.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends nodejs npm
fi
