#!/bin/sh
# Builds the Debian package into a temporary folder, unpacks it into a
# temporary root and checks what a Debian machine gets: the programs (the
# unpacked command-line client runs), the desktop entry, icons, AppStream
# entry, manual pages, completion and documents; the dependencies that
# dpkg-shlibdeps cannot see; and no lintian errors.
#   check-package.sh CPACK BUILD_DIR VERSION
set -eu

cpack_cmd=$1
build=$2
version=$3

for tool in dpkg-deb dpkg-shlibdeps lintian appstreamcli; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is missing: run scripts/install-deps" >&2
        exit 1
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "$cpack_cmd" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "cpack failed (are the installables built?)" >&2
    exit 1
fi

arch=$(dpkg --print-architecture)
deb="$work/out/vizozaz_${version}_${arch}.deb"
if [ ! -f "$deb" ]; then
    echo "FAIL: no $(basename "$deb"); cpack made:" >&2
    ls "$work/out" >&2
    exit 1
fi

status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vizozaz ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
depends=", $(field Depends),"
for dep in libqt5sql5-sqlite libqt5multimedia5-plugins fonts-noto-cjk libqt5core5a libqt5widgets5 \
    libqt5webenginewidgets5; do
    case "$depends" in
        *", $dep"[,\ ]*) ;;
        *) fail "Depends lacks $dep: $depends" ;;
    esac
done
case ", $(field Recommends)," in
    *", qtwayland5,"*) ;;
    *) fail "Recommends lacks qtwayland5" ;;
esac

root="$work/root"
dpkg-deb -x "$deb" "$root"

for f in usr/bin/vizozaz usr/bin/vizozaz-cli usr/libexec/vizozaz/vizozaz-webview; do
    [ -x "$root/$f" ] || fail "$f is missing or not executable"
done
# The client itself never loads the web engine: its helper does.
if command -v objdump >/dev/null 2>&1; then
    objdump -p "$root/usr/bin/vizozaz" | grep -q 'NEEDED.*WebEngine' \
        && fail "vizozaz links the web engine"
    objdump -p "$root/usr/libexec/vizozaz/vizozaz-webview" | grep -q 'NEEDED.*WebEngine' \
        || fail "the web view helper does not link the web engine"
fi
desktop="$root/usr/share/applications/vizozaz.desktop"
[ -f "$desktop" ] || fail "the desktop entry is missing"
grep -q '^MimeType=.*x-scheme-handler/vizozaz;' "$desktop" 2>/dev/null \
    || fail "the desktop entry does not handle vizozaz:// links"
for size in 16 32 48 128 256; do
    [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/vizozaz.png" ] \
        || fail "no ${size}x${size} icon"
done
[ -f "$root/usr/share/icons/hicolor/scalable/apps/vizozaz.svg" ] || fail "no scalable icon"

metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml 2>/dev/null | head -n 1)
if [ -n "$metainfo" ]; then
    appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 \
        || { cat "$work/appstream.log" >&2; fail "the AppStream entry does not validate"; }
    grep -q '<launchable type="desktop-id">vizozaz.desktop</launchable>' "$metainfo" \
        || fail "the AppStream entry does not name vizozaz.desktop"
else
    fail "no AppStream entry in usr/share/metainfo"
fi

for page in vizozaz vizozaz-cli; do
    man="$root/usr/share/man/man1/$page.1.gz"
    if [ -f "$man" ]; then
        gzip -t "$man" || fail "$page.1.gz is not gzip"
        zcat "$man" | grep -q "^\.TH " || fail "$page.1.gz is no manual page"
    else
        fail "no manual page for $page"
    fi
done

completion="$root/usr/share/bash-completion/completions/vizozaz-cli"
if [ -f "$completion" ]; then
    bash -n "$completion" || fail "the bash completion does not parse"
else
    fail "no bash completion for vizozaz-cli"
fi
[ -f "$root/usr/share/doc/vizozaz/copyright" ] || fail "no copyright file"

# The unpacked programs run (the libraries come from this machine).
out=$("$root/usr/bin/vizozaz-cli" --version 2>&1) || fail "the unpacked vizozaz-cli --version failed: $out"
[ "$out" = "vizozaz-cli $version" ] || fail "vizozaz-cli --version says '$out'"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/vizozaz" --version 2>&1) \
    || fail "the unpacked vizozaz --version failed: $out"
[ "$out" = "vizozaz $version" ] || fail "vizozaz --version says '$out'"

# Lintian: errors fail, warnings are shown.
if ! lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
    fail "lintian reports errors"
fi
grep -v '^running with root privileges' "$work/lintian.log" >&2 || true

exit $status
