#!/usr/bin/env bash
# check_install.sh <build dir> <source dir> <client.c> <C compiler>
#
# 1. `cmake --install` into a scratch DESTDIR under a prefix of its own: the
#    files are where they belong and valid (desktop entry, metainfo, icons,
#    man pages, pkg-config, soname), and no installed binary has a RUNPATH
#    that is not relative to itself.
# 2. The installed KORVIN runs offscreen on the simulator with its libraries
#    mapped from the installed tree, keeps running with its main window up
#    and answers a second start; where Xvfb and xdotool are there, its main
#    window appears on a screen of its own.
# 3. The installed korvin-probe passes its handshake on the simulator, and a
#    C program built from the installed header and pkg-config file opens the
#    simulated instrument.
# The Debian packages made from the same rules are check_package.sh's.
set -u
build=$1 src=$2 client=$3 cc=$4
prefix=/opt/korvin
scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvin-install.XXXXXX")
root=$scratch/root
tree=$root$prefix
failures=0
pids=()

cleanup() {
    local p
    for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
need() { [ -e "$1" ] || fail "not installed: ${1#"$root"}"; }
unset LD_LIBRARY_PATH LD_PRELOAD

# 1. The installed tree.
if ! DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi
libdir=$(sed -n 's/^libdir=\${prefix}\///p' $(find "$tree" -path "*/pkgconfig/korvinusb.pc") 2>/dev/null | head -1)
[ -n "$libdir" ] || { echo "FAIL: no korvinusb.pc with a libdir under the prefix"; exit 1; }
app=com.tavelco.korvin
for f in bin/KORVIN bin/korvin-probe bin/korvin-cli include/korvinusb.h \
         "$libdir/libKORVINUSB.so" "$libdir/korvin/libkorvindriver.so" \
         "$libdir/korvin/libkorvinsim.so" "$libdir/cmake/KORVINUSB/KORVINUSBConfig.cmake" \
         share/applications/$app.desktop share/metainfo/$app.metainfo.xml \
         share/doc/korvin/README.md share/doc/libkorvinusb1/examples/70-korvin.rules \
         share/doc/korvin/copyright share/doc/libkorvinusb1/copyright \
         share/doc/libkorvinusb-dev/copyright share/polkit-1/actions/$app.udev-rule.policy; do
    need "$tree/$f"
done
# On a multiarch system the library is in the multiarch folder under any
# prefix (cmake/KorvinInstallDirs.cmake).
if multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null) && [ -n "$multiarch" ]; then
    [ "$libdir" = "lib/$multiarch" ] || fail "the library is in $libdir, not lib/$multiarch"
fi
cmp -s "$src/usblib/udev/70-korvin.rules" "$tree/share/doc/libkorvinusb1/examples/70-korvin.rules" ||
    fail "the udev template differs from usblib/udev/70-korvin.rules"
grep -qF ">$prefix/bin/korvin-probe</annotate>" "$tree/share/polkit-1/actions/$app.udev-rule.policy" ||
    fail "the polkit action does not name the installed korvin-probe"
grep -qx "prefix=$prefix" "$tree/$libdir/pkgconfig/korvinusb.pc" ||
    fail "korvinusb.pc does not name the install prefix $prefix"

soname=$(readelf -d "$tree/$libdir/libKORVINUSB.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[[ "$soname" =~ ^libKORVINUSB\.so\.[0-9]+$ ]] || fail "libKORVINUSB.so has soname '$soname'"
[ -f "$tree/$libdir/$soname" ] || fail "no $soname beside the development link"
[ -L "$tree/$libdir/libKORVINUSB.so" ] || fail "libKORVINUSB.so is not a link to the versioned file"

desktop-file-validate "$tree/share/applications/$app.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$tree/share/metainfo/$app.metainfo.xml" >"$scratch/as.log" 2>&1 ||
    { cat "$scratch/as.log"; fail "appstreamcli validate"; }
icon=$(sed -n 's/^Icon=//p' "$tree/share/applications/$app.desktop")
for size in 16 22 24 32 48 64 128 256; do
    png=$tree/share/icons/hicolor/${size}x$size/apps/$icon.png
    file -b "$png" 2>/dev/null | grep -q "^PNG image data, $size x $size, 8-bit/color RGBA" ||
        fail "icon ${size}x$size: $(file -b "$png" 2>&1)"
done
# The drawing is not blank: a 48-pixel icon with one colour compresses to
# next to nothing.
[ "$(stat -c %s "$tree/share/icons/hicolor/48x48/apps/$icon.png" 2>/dev/null || echo 0)" -gt 600 ] ||
    fail "the 48x48 icon looks empty"

for program in "$tree"/bin/*; do
    name=$(basename "$program")
    page=$tree/share/man/man1/$name.1.gz
    if [ ! -f "$page" ]; then fail "no man page for $name (compressed)"; continue; fi
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man page $name.1: $warnings"
done

while IFS= read -r elf; do
    paths=$(readelf -d "$elf" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p')
    IFS=: read -ra entries <<<"$paths"
    for entry in "${entries[@]}"; do
        case $entry in
            '$ORIGIN' | '$ORIGIN/'*) ;;
            *) fail "${elf#"$root"} has RUNPATH entry $entry" ;;
        esac
    done
done < <(find "$tree" -type f \( -path '*/bin/*' -o -name '*.so*' \))

# 2. The installed program, offscreen on the simulator.
export KORVIN_SIMULATOR=1
log=$scratch/korvin.log
QT_QPA_PLATFORM=offscreen "$tree/bin/KORVIN" >"$log" 2>&1 &
pids+=($!)
korvin=$!
sleep 3
if ! kill -0 "$korvin" 2>/dev/null; then
    cat "$log"
    fail "the installed KORVIN ended at start"
else
    for lib in libKORVINUSB.so libkorvindriver.so libkorvinsim.so; do
        mapped=$(awk -v l="/$lib" 'index($6, l) { print $6; exit }' "/proc/$korvin/maps")
        case $mapped in
            "$tree"/*) ;;
            *) fail "KORVIN maps $lib from '${mapped:-nowhere}', not from the installed tree" ;;
        esac
    done
    # A second start hands over to the running copy's main window and ends.
    timeout 20 env QT_QPA_PLATFORM=offscreen "$tree/bin/KORVIN" >"$scratch/second.log" 2>&1 ||
        { cat "$scratch/second.log"; fail "a second start did not hand over to the running KORVIN"; }
    kill -0 "$korvin" 2>/dev/null || { cat "$log"; fail "KORVIN ended while running"; }
fi
kill -KILL "$korvin" 2>/dev/null
wait "$korvin" 2>/dev/null

# The same program on an X screen of its own: its main window shows.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$scratch/display" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
    if [ -s "$scratch/display" ]; then
        export DISPLAY=:$(head -1 "$scratch/display")
        QT_QPA_PLATFORM=xcb "$tree/bin/KORVIN" >"$log" 2>&1 &
        pids+=($!)
        if window=$(timeout 30 xdotool search --sync --onlyvisible --class KORVIN 2>/dev/null | head -1) &&
            [ -n "$window" ]; then
            title=$(xdotool getwindowname "$window")
            [ -n "$title" ] || fail "the installed KORVIN's main window has no title"
            echo "on Xvfb: main window \"$title\""
        else
            cat "$log"
            fail "the installed KORVIN showed no window on Xvfb"
        fi
        unset DISPLAY
    else
        echo "note: Xvfb did not start; the X check is left out"
    fi
fi

# 3. korvin-probe and a C client of the installed library.
"$tree/bin/korvin-probe" >"$scratch/probe.log" 2>&1 ||
    { cat "$scratch/probe.log"; fail "the installed korvin-probe failed on the simulator"; }
export PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_PATH=$tree/$libdir/pkgconfig PKG_CONFIG_LIBDIR=
if flags=$(pkg-config --cflags --libs korvinusb); then
    # shellcheck disable=SC2086  # the flags are words
    if "$cc" -std=c11 -Wall -Wextra -Werror -pedantic -o "$scratch/client" "$client" $flags \
        2>"$scratch/cc.log"; then
        LD_LIBRARY_PATH=$tree/$libdir "$scratch/client" >"$scratch/client.log" 2>&1 ||
            { cat "$scratch/client.log"; fail "the C client failed on the simulator"; }
    else
        cat "$scratch/cc.log"
        fail "the C client does not build against the installed header"
    fi
else
    fail "pkg-config does not know korvinusb"
fi
unset PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_PATH PKG_CONFIG_LIBDIR

[ "$failures" -eq 0 ] && echo "installed tree: all checks passed"
[ "$failures" -eq 0 ]
