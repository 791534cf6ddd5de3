# Shared steps of the project's scripts: packages, Wine and its prefix.
# Sourced, not run.

# libxml2-utils: xmllint, for the ribbon document's schema check. locales: the
# Japanese locale source, built into the build tree for the tests that run in
# a double-byte ANSI code page.
VX_PACKAGES=(cmake g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 libwine-dev googletest locales libxml2-utils)

# Installs what is missing (as root with apt-get), or says how to.
vx_install_packages() {
    local missing=() p
    for p in "${VX_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    else
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
}

# Finds the 64-bit Wine loader and the wineserver (Debian's wine64 package
# alone has no wrapper on PATH).
vx_find_wine() {
    VX_WINE=$(command -v wine64 || true)
    [ -n "$VX_WINE" ] || { [ -x /usr/lib/wine/wine64 ] && VX_WINE=/usr/lib/wine/wine64; } || true
    [ -n "$VX_WINE" ] || VX_WINE=$(command -v wine || true)
    VX_WINESERVER=$(command -v wineserver || true)
    [ -n "$VX_WINESERVER" ] || { [ -x /usr/lib/wine/wineserver64 ] && VX_WINESERVER=/usr/lib/wine/wineserver64; } || true
    [ -n "$VX_WINESERVER" ] || { [ -x /usr/lib/wine/wineserver ] && VX_WINESERVER=/usr/lib/wine/wineserver; } || true
    if [ -z "$VX_WINE" ] || [ -z "$VX_WINESERVER" ]; then
        echo "Wine was not found (package wine64)." >&2
        exit 1
    fi
    export VX_WINE VX_WINESERVER
}

# Creates the private, headless prefix when needed and starts a persistent
# wineserver for it, so that test processes do not each pay Wine's start-up.
vx_start_wine() {
    export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    export WINESERVER=$VX_WINESERVER
    mkdir -p "$WINEPREFIX"
    # A server that is already up for this prefix is kept; -p then only fails.
    "$VX_WINESERVER" -p >/dev/null 2>&1 || true
    local fresh=
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        "$VX_WINE" wineboot -i >/dev/null 2>&1
        fresh=1
    fi
    "$VX_WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    # A new prefix started its desktop process before the null driver was
    # chosen, and without a desktop no window can be made (message boxes,
    # dialogs): restart the prefix's server so that the desktop comes up again
    # with the null driver.
    if [ -n "$fresh" ]; then
        "$VX_WINESERVER" -k >/dev/null 2>&1 || true
        "$VX_WINESERVER" -w >/dev/null 2>&1 || true
        "$VX_WINESERVER" -p >/dev/null 2>&1 || true
    fi
    # Bring the prefix's background processes (services, desktop) up here, with
    # their output going nowhere: started by the first test instead, they
    # would inherit its output pipe and keep CTest waiting for its end.
    "$VX_WINE" wineboot >/dev/null 2>&1 </dev/null || true
}

# Stops the wineserver of our prefix, and only that one.
vx_stop_wine() {
    [ -n "${WINEPREFIX:-}" ] && WINEPREFIX=$WINEPREFIX "$VX_WINESERVER" -k >/dev/null 2>&1 || true
}

# The Windows path of a file of this machine, as the prefix's drive Z: shows it.
vx_winpath() {
    local path
    path=$(realpath -m "$1")
    echo "Z:${path//\//\\}"
}
