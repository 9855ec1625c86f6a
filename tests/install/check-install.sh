#!/bin/sh
# Installs a build into a temporary prefix and checks what a desktop needs:
# both programs, the launcher entry that handles "vizozaz://" links, and the
# icon it names at every size.
#   check-install.sh CMAKE BUILD_DIR
set -eu

cmake_cmd=$1
build=$2

if ! command -v desktop-file-validate >/dev/null 2>&1; then
    echo "desktop-file-validate is missing: run scripts/install-deps" >&2
    exit 1
fi

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

if ! "$cmake_cmd" --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1; then
    cat "$prefix/install.log" >&2
    echo "cmake --install failed (are vizozaz and vizozaz-cli built?)" >&2
    exit 1
fi

status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

for program in vizozaz vizozaz-cli; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed as an executable"
done
for program in vizozaz vizozaz-cli; do
    if [ -x "$prefix/bin/$program" ]; then
        "$prefix/bin/$program" --version >/dev/null 2>&1 || fail "the installed $program does not run"
    fi
done

desktop="$prefix/share/applications/vizozaz.desktop"
if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fail "vizozaz.desktop does not validate"
    key() { sed -n "s/^$1=//p" "$desktop" | head -n 1; }
    [ "$(key Name)" = "网盘" ] || fail "Name is '$(key Name)'"
    case "$(key Exec)" in
        "vizozaz %u") ;;
        *) fail "Exec is '$(key Exec)', it must hand the link to vizozaz" ;;
    esac
    case ";$(key MimeType)" in
        *";x-scheme-handler/vizozaz;"*) ;;
        *) fail "MimeType does not claim x-scheme-handler/vizozaz" ;;
    esac
    cache="$prefix/share/applications/mimeinfo.cache"
    grep -q '^x-scheme-handler/vizozaz=.*vizozaz\.desktop' "$cache" 2>/dev/null \
        || fail "the applications cache does not name vizozaz.desktop for vizozaz:// links"
    icon=$(key Icon)
    [ -n "$icon" ] || fail "no Icon"
else
    fail "share/applications/vizozaz.desktop is not installed"
    icon=vizozaz
fi

# Each hicolor PNG must be a PNG of the size its folder promises.
for size in 16 22 24 32 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    if [ ! -f "$png" ]; then
        fail "icon ${size}x${size}/apps/$icon.png is not installed"
        continue
    fi
    set -- $(od -An -tu1 -j0 -N24 "$png")
    [ "$2 $3 $4" = "80 78 71" ] || { fail "$png is not a PNG"; continue; }
    shift 16
    width=$(( ($1 << 24) | ($2 << 16) | ($3 << 8) | $4 ))
    height=$(( ($5 << 24) | ($6 << 16) | ($7 << 8) | $8 ))
    [ "$width" -eq "$size" ] && [ "$height" -eq "$size" ] \
        || fail "${size}x${size}/apps/$icon.png is ${width}x${height}"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the scalable icon is not installed"

exit $status
