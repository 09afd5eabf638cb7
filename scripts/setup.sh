# Shared set-up of scripts/run, scripts/test and scripts/bench: installs the
# Debian packages the project needs (only the missing ones), then configures
# and builds. Sourced, not run.

IXO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

IXO_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-serialport-dev qt6-httpserver-dev qt6-websockets-dev
    libqt6svg6 qt6-svg-dev
    nlohmann-json3-dev libssl-dev openssl libfontconfig-dev
    libudev-dev umockdev libumockdev-dev
    xvfb xauth
)
# What scripts/a11y-tree needs besides: the accessibility bus, its Python
# client and a session bus of its own.
IXO_A11Y_PACKAGES=(at-spi2-core python3-pyatspi dbus-daemon)

# ixo_install_packages [PACKAGE...]: the missing ones of the given packages,
# by default IXO_PACKAGES.
ixo_install_packages() {
    local missing=()
    local package
    [ $# -eq 0 ] && set -- "${IXO_PACKAGES[@]}"
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# ixo_build <build dir> <build type> [<CMake setting>...]
ixo_build() {
    local dir="$1" type="$2"
    shift 2 # the rest: more CMake settings for a new build folder
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$IXO_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
    fi
    cmake --build "$dir" --parallel "$(nproc)"
}
