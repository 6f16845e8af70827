#!/usr/bin/env bash
# Installs what building and testing Varnix needs, with apt-get, when something is missing.
# Sourced by test.sh and run.sh.

VARNIX_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5network5 libqt5svg5-dev qt5-image-formats-plugins
    libzstd-dev zstd libsodium-dev libssl-dev openssl libsqlite3-dev
    libcpp-httplib-dev nlohmann-json3-dev libgtest-dev libboost-dev libseccomp-dev
    fonts-noto-cjk
    desktop-file-utils libxml2-utils shared-mime-info xdg-utils libglib2.0-bin
    xvfb xauth xdotool
    clang-format
)

varnix_install_deps() {
    local missing=()
    local pkg
    for pkg in "${VARNIX_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

varnix_jobs() {
    nproc 2>/dev/null || echo 2
}
