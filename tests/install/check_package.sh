#!/usr/bin/env bash
# check_package.sh <build dir> <source dir> <client.c> <cmake>
#
# The Debian packages, as `cpack -G DEB` makes them from the build:
# 1. cpack makes libkorvinusb1, libkorvinusb-dev and korvin; each holds what
#    it should and nothing another holds, with its copyright and changelog,
#    and its control fields (dependencies, the library's shlibs file and
#    ldconfig trigger, no maintainer script calling ldconfig) are right.
# 2. lintian reports no error and no warning on any of them.
# 3. Unpacked with dpkg -x into one tree, the programs run on the simulator
#    with their libraries taken from that tree, and a CMake project finds
#    the library there with find_package(KORVINUSB CONFIG) and runs.
# 4. Asked for (KORVIN_TEST_SYSTEM_INSTALL=1), as root, with none of the
#    three installed, they are installed into this system (the trigger puts
#    the library in the linker's cache), run, and purged again.
# Exits 77 (skipped) when everything else passed but lintian is not there.
set -u
build=$1 src=$2 client=$3 cmake=$4
scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvin-package.XXXXXX")
failures=0
we_installed=0
packages=(libkorvinusb1 libkorvinusb-dev korvin)

cleanup() {
    if [ "$we_installed" = 1 ]; then
        dpkg -P "${packages[@]}" >"$scratch/purge.log" 2>&1 ||
            { echo "FAIL: dpkg -P ${packages[*]}"; cat "$scratch/purge.log"; }
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
unset LD_LIBRARY_PATH LD_PRELOAD

# 1. The packages and what each holds.
if ! cpack -G DEB -B "$scratch/pkg" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    echo "FAIL: cpack -G DEB"
    exit 1
fi
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
lib=./usr/lib/$multiarch
declare -A deb
for p in "${packages[@]}"; do
    deb[$p]=$(ls "$scratch"/pkg/"${p}"_*_"$arch".deb 2>/dev/null | head -1)
    [ -f "${deb[$p]}" ] || { cat "$scratch/cpack.log"; echo "FAIL: cpack made no ${p}_*.deb"; exit 1; }
done
made=$(ls "$scratch"/pkg/*.deb | wc -l)
[ "$made" -eq ${#packages[@]} ] || fail "cpack made $made packages: $(ls "$scratch"/pkg/*.deb)"
version=$(dpkg-deb -f "${deb[korvin]}" Version)

app=com.tavelco.korvin
declare -A holds
holds[libkorvinusb1]="$lib/libKORVINUSB.so.1 $lib/korvin/libkorvindriver.so $lib/korvin/libkorvinsim.so
    ./usr/share/doc/libkorvinusb1/examples/70-korvin.rules"
holds[libkorvinusb-dev]="./usr/include/korvinusb.h $lib/libKORVINUSB.so $lib/pkgconfig/korvinusb.pc
    $lib/cmake/KORVINUSB/KORVINUSBConfig.cmake $lib/cmake/KORVINUSB/KORVINUSBConfigVersion.cmake"
holds[korvin]="./usr/bin/KORVIN ./usr/bin/korvin-cli ./usr/bin/korvin-probe
    ./usr/share/man/man1/KORVIN.1.gz ./usr/share/man/man1/korvin-cli.1.gz
    ./usr/share/man/man1/korvin-probe.1.gz ./usr/share/applications/$app.desktop
    ./usr/share/metainfo/$app.metainfo.xml ./usr/share/icons/hicolor/256x256/apps/$app.png
    ./usr/share/doc/korvin/README.md"
for p in "${packages[@]}"; do
    dpkg-deb -c "${deb[$p]}" | awk '$1 !~ /^d/ { print $6 }' >"$scratch/$p.files"
    for f in ${holds[$p]} ./usr/share/doc/$p/copyright ./usr/share/doc/$p/changelog.gz; do
        grep -qxF "$f" "$scratch/$p.files" || fail "$p lacks ${f#.}"
    done
done
grep -Eq '/libKORVINUSB\.so\.[0-9]+\.[0-9.]+$' "$scratch/libkorvinusb1.files" ||
    fail "libkorvinusb1 lacks the versioned library file"
# The link for the linker and the header are the development package's only.
for f in "$lib/libKORVINUSB.so" ./usr/include/korvinusb.h; do
    ! grep -qxF "$f" "$scratch/libkorvinusb1.files" "$scratch/korvin.files" ||
        fail "${f#.} is outside libkorvinusb-dev"
done
stray=$(grep -hv '^\./usr/' "$scratch"/*.files)
[ -z "$stray" ] || fail "files outside /usr: $stray"
shared=$(sort "$scratch"/*.files | uniq -d)
[ -z "$shared" ] || fail "files in more than one package: $shared"
# The udev rule and the rest of the installed tree follow the source.
mkdir "$scratch/x"
for p in "${packages[@]}"; do dpkg -x "${deb[$p]}" "$scratch/x"; done
x=$scratch/x
cmp -s "$src/usblib/udev/70-korvin.rules" "$x/usr/share/doc/libkorvinusb1/examples/70-korvin.rules" ||
    fail "the packaged udev template differs from usblib/udev/70-korvin.rules"
for p in "${packages[@]}"; do
    cmp -s "$src/dist/debian/copyright" "$x/usr/share/doc/$p/copyright" ||
        fail "$p's copyright differs from dist/debian/copyright"
    zcat "$x/usr/share/doc/$p/changelog.gz" 2>/dev/null | head -1 | grep -qF "korvin ($version)" ||
        fail "$p's changelog does not start with korvin ($version)"
done

has_dep() {  # field value, package name
    [[ ", $1," == *", $2 "* || ", $1," == *", $2,"* ]]
}
depends=$(dpkg-deb -f "${deb[korvin]}" Depends)
for dep in "libkorvinusb1 (= $version)" libc6 libstdc++6 libqt6widgets6 libfontconfig1; do
    has_dep "$depends" "$dep" || fail "korvin does not depend on $dep: $depends"
done
[ "$(dpkg-deb -f "${deb[korvin]}" Recommends)" = fonts-liberation ] ||
    fail "korvin does not recommend fonts-liberation"
dpkg-deb -f "${deb[korvin]}" Description | grep -q korvin-cli ||
    fail "korvin's description does not name korvin-cli"
[ "$(dpkg-deb -f "${deb[libkorvinusb-dev]}" Depends)" = "libkorvinusb1 (= $version)" ] ||
    fail "libkorvinusb-dev depends on '$(dpkg-deb -f "${deb[libkorvinusb-dev]}" Depends)'"
depends=$(dpkg-deb -f "${deb[libkorvinusb1]}" Depends)
for dep in libc6 libusb-1.0-0; do
    has_dep "$depends" "$dep" || fail "libkorvinusb1 does not depend on $dep: $depends"
done
for p in "${packages[@]}"; do
    [ "$(dpkg-deb -f "${deb[$p]}" Source)" = korvin ] || fail "$p does not name the source korvin"
done
control=$scratch/control
mkdir "$control" && dpkg-deb -e "${deb[libkorvinusb1]}" "$control"
grep -qxF "libKORVINUSB 1 libkorvinusb1 (>= $version)" "$control/shlibs" 2>/dev/null ||
    fail "libkorvinusb1's shlibs: $(cat "$control/shlibs" 2>&1)"
grep -qx "activate-noawait ldconfig" "$control/triggers" 2>/dev/null ||
    fail "libkorvinusb1 has no ldconfig trigger"
for script in preinst postinst prerm postrm; do
    [ ! -e "$control/$script" ] || fail "libkorvinusb1 has a $script: $(cat "$control/$script")"
done

# 2. lintian.
linted=0
if command -v lintian >/dev/null; then
    linted=1
    lintian --no-cfg --fail-on error,warning "${deb[@]}" >"$scratch/lintian.log" 2>&1
    rc=$?
    grep -v 'running with root privileges' "$scratch/lintian.log"
    if [ "$rc" -eq 0 ]; then
        echo "lintian: no error and no warning on ${#packages[@]} packages"
    else
        fail "lintian reports errors or warnings on the packages (exit $rc)"
    fi
fi

# 3. The unpacked tree: the programs take their libraries from it.
export KORVIN_SIMULATOR=1
for program in KORVIN korvin-cli korvin-probe; do
    LD_TRACE_LOADED_OBJECTS=1 "$x/usr/bin/$program" >"$scratch/libs" 2>&1 ||
        { cat "$scratch/libs"; fail "the dynamic linker cannot load the unpacked $program"; continue; }
    for so in libKORVINUSB.so.1 libkorvindriver.so libkorvinsim.so; do
        resolved=$(awk -v l="$so" '$1 == l { print $3 }' "$scratch/libs")
        [[ "$resolved" == "$x"/usr/* ]] ||
            fail "the unpacked $program takes $so from '${resolved:-nowhere}', not from its tree"
    done
    grep -q 'not found' "$scratch/libs" && { cat "$scratch/libs"; fail "$program lacks a library"; }
done
"$x/usr/bin/korvin-probe" >"$scratch/probe.log" 2>&1 ||
    { cat "$scratch/probe.log"; fail "the unpacked korvin-probe failed on the simulator"; }
"$x/usr/bin/korvin-cli" status --json >"$scratch/status.log" 2>&1 &&
    grep -q '"connected":true' "$scratch/status.log" ||
    { cat "$scratch/status.log"; fail "the unpacked korvin-cli status failed on the simulator"; }
# KORVIN itself: a settings import runs the whole program without a window.
printf 'REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\TAVELCO\\KORVIN\\BUTTON]\r\n"EXIT"="&Quit"\r\n' \
    >"$scratch/settings.reg"
QT_QPA_PLATFORM=offscreen timeout 60 "$x/usr/bin/KORVIN" "$scratch/settings.reg" \
    >"$scratch/korvin.log" 2>&1 ||
    { cat "$scratch/korvin.log"; fail "the unpacked KORVIN did not import a settings file"; }
grep -rqs 'EXIT=&Quit' "${XDG_CONFIG_HOME:-$HOME/.config}/TAVELCO" ||
    fail "the unpacked KORVIN's import left no EXIT entry in the profile"

# The development package: a CMake project finds the library in the tree.
mkdir "$scratch/cmake-client"
cat >"$scratch/cmake-client/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.16)
project(korvinusb_client C)
find_package(KORVINUSB 1 CONFIG REQUIRED)
add_executable(client "$client")
target_link_libraries(client PRIVATE KORVINUSB::KORVINUSB)
EOF
if "$cmake" -S "$scratch/cmake-client" -B "$scratch/cmake-client/build" \
        -DCMAKE_PREFIX_PATH="$x/usr" -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF \
        -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >"$scratch/cmake.log" 2>&1 &&
    "$cmake" --build "$scratch/cmake-client/build" >>"$scratch/cmake.log" 2>&1; then
    "$scratch/cmake-client/build/client" >"$scratch/client.log" 2>&1 ||
        { cat "$scratch/client.log"; fail "the CMake client failed on the simulator"; }
    grep -q "$x/usr/lib" "$scratch/cmake-client/build/CMakeCache.txt" ||
        fail "find_package(KORVINUSB) did not find the unpacked package"
else
    cat "$scratch/cmake.log"
    fail "a CMake project does not build with find_package(KORVINUSB CONFIG)"
fi

# 4. Installed for real, where it may be.
installed() { dpkg-query -W -f '${Status}\n' "$@" 2>/dev/null | grep -q ' installed$'; }
if [ "${KORVIN_TEST_SYSTEM_INSTALL:-0}" != 1 ]; then
    echo "note: the packages were unpacked, not installed (KORVIN_TEST_SYSTEM_INSTALL=1," \
        "as root, installs them into this system, runs them and purges them)"
elif [ "$(id -u)" -ne 0 ]; then
    echo "note: not root; the packages were unpacked, not installed"
elif installed "${packages[@]}"; then
    echo "note: a KORVIN package is installed already; it is left alone"
else
    we_installed=1
    if dpkg -i "${deb[@]}" >"$scratch/dpkg.log" 2>&1; then
        ldconfig -p | grep -q "libKORVINUSB\.so\.1 .*/$multiarch/libKORVINUSB\.so\.1$" ||
            fail "the ldconfig trigger did not put libKORVINUSB.so.1 in the linker's cache"
        /usr/bin/korvin-probe >"$scratch/probe2.log" 2>&1 ||
            { cat "$scratch/probe2.log"; fail "the installed korvin-probe failed on the simulator"; }
        if dpkg -P "${packages[@]}" >"$scratch/purge.log" 2>&1; then
            we_installed=0
            [ ! -e /usr/bin/KORVIN ] || fail "dpkg -P left /usr/bin/KORVIN"
            ! installed "${packages[@]}" || fail "a KORVIN package is still installed"
            ! ldconfig -p | grep -q 'libKORVINUSB\.so\.1 ' ||
                fail "libKORVINUSB.so.1 stayed in the linker's cache after the purge"
            echo "packages installed, run and purged"
        else
            cat "$scratch/purge.log"
            fail "dpkg -P ${packages[*]}"
        fi
    elif grep -qi 'lock' "$scratch/dpkg.log"; then
        we_installed=0
        echo "note: dpkg is busy elsewhere; the packages were unpacked, not installed"
    else
        cat "$scratch/dpkg.log"
        fail "dpkg -i"
    fi
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
if [ "$linted" -eq 0 ]; then
    echo "SKIPPED: lintian is not installed (scripts/packages/test.txt lists it);" \
        "the packages were made and checked but not linted"
    exit 77
fi
echo "packages: all checks passed"
