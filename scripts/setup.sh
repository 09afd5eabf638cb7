# Shared set-up of the scripts: installs the Debian packages the project
# needs (only the missing ones), then configures and builds. Sourced, not
# run. Nothing here writes to standard output, which belongs to the program
# the calling script runs (scripts/run -- ixo-config new ... > list.json):
# messages go to standard error, build output to a log file.

IXO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The one build folder of scripts/run, scripts/test and scripts/bench: what
# one of them built, the others reuse.
IXO_BUILD="$IXO_ROOT/build/release"

IXO_PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache
    qt6-base-dev qt6-serialport-dev qt6-httpserver-dev qt6-websockets-dev
    libqt6svg6 qt6-svg-dev
    nlohmann-json3-dev libssl-dev openssl
    libudev-dev umockdev libumockdev-dev
    xvfb xauth
    # Production records through Qt SQL; the tests start their own
    # PostgreSQL server and hold an SQLite lock with the sqlite3 program.
    libqt6sql6-sqlite libqt6sql6-psql
    postgresql sqlite3
    # Labels of provisioned boards: QR codes made by libqrencode; the tests
    # read them back with zbarimg and turn PDF labels into images with
    # pdftoppm.
    libqrencode-dev zbar-tools poppler-utils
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
    echo "Installing: ${missing[*]}" >&2
    {
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    } >&2
}

# ccache, when installed, caches the compiles of the scripts' builds, through
# CMake's compiler launcher on the command line of a new build folder (the
# project files leave the launcher to whoever builds). A launcher given in
# the environment (CMAKE_CXX_COMPILER_LAUNCHER) is left as it is.
# Files compiled with a precompiled header are cached only with the
# sloppiness below, as ccache's manual asks (the project uses no __DATE__ or
# __TIME__). The inode cache keeps the hash of each precompiled header
# (about 200 MB) once it is made: without it every compile read the whole
# header again, a second each, and a first build with an empty cache took a
# minute longer than without ccache. Settings of the user's own win.
ixo_compiler_launcher=()
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null; then
    ixo_compiler_launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=$(command -v ccache)")
    export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
    export CCACHE_INODECACHE="${CCACHE_INODECACHE:-true}"
fi

# Processor seconds a build step takes on average here (a compile of one of
# the project's files or of a batch of them, a link), measured on a clean
# build (1.8 s on an idle 2-core machine): the basis of the time the build
# announces.
IXO_SECONDS_PER_STEP=2

# ixo_build <build dir> <build type> <what> [<target>...] [-- <CMake setting>...]
# Configures <build dir> when new (with the CMake settings), then builds the
# targets (all without any). Says on standard error what it builds and about
# how long that takes; the build's output goes to <build dir>/build.log,
# whose end is shown when the build fails.
ixo_build() {
    local dir="$1" type="$2" what="$3"
    shift 3
    local targets=() settings=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        targets+=("$1")
        shift
    done
    [ "${1:-}" = "--" ] && shift
    settings=("$@")
    local log="$dir/build.log"
    mkdir -p "$dir"
    : >"$log"
    # A folder configured before the launcher moved here gets it too.
    local launcher=("${ixo_compiler_launcher[@]}")
    if [ -f "$dir/CMakeCache.txt" ] && grep -q '^CMAKE_CXX_COMPILER_LAUNCHER:' "$dir/CMakeCache.txt"; then
        launcher=()
    fi
    if [ ! -f "$dir/build.ninja" ] || [ ${#launcher[@]} -gt 0 ]; then
        if ! cmake -S "$IXO_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" "${settings[@]}" >>"$log" 2>&1; then
            ixo_build_failed "$log" "Configuring $what failed"
            return 1
        fi
    fi
    # A folder configured before the sources changed runs CMake again first;
    # a dry run would count only that step.
    if ! ninja -C "$dir" build.ninja >>"$log" 2>&1; then
        ixo_build_failed "$log" "Configuring $what failed"
        return 1
    fi
    local steps cores
    cores="$(nproc)"
    steps="$(ninja -C "$dir" -n "${targets[@]}" 2>/dev/null | grep -c '^\[' || true)"
    if [ "${steps:-0}" -gt 0 ]; then
        echo "Building $what ($steps steps: $(ixo_build_estimate "$steps" "$cores") on $cores cores; log: ${log#"$IXO_ROOT"/})..." >&2
    fi
    if ! cmake --build "$dir" --parallel "$cores" ${targets[@]:+--target "${targets[@]}"} >>"$log" 2>&1; then
        ixo_build_failed "$log" "Building $what failed"
        return 1
    fi
}

# ixo_build_estimate <steps> <cores>: "about N minutes" for that many steps.
ixo_build_estimate() {
    local minutes=$((($1 * IXO_SECONDS_PER_STEP / $2 + 30) / 60))
    case "$minutes" in
        0) echo "under a minute" ;;
        1) echo "about a minute" ;;
        *) echo "about $minutes minutes" ;;
    esac
}

ixo_build_failed() {
    local log="$1" message="$2"
    {
        echo "$message. The end of its log ($log):"
        tail -n 40 "$log"
    } >&2
}
