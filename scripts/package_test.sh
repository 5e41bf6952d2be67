#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The package test: builds both packages (scripts/package.sh), checks their
# file lists and the .deb's dependencies, validates the desktop entry and the
# AppStream metainfo, runs lintian on the .deb (no errors allowed), starts
# both copies from their unpacked files to see where they keep their files,
# and checks that the packages the README names for the portable copy bring
# every library it loads.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/package.sh
out=build-package
version=$(sed -n 's/^project(Zelmora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$out/zelmora_${version}_amd64.deb
tgz=$out/zelmora-${version}-portable-linux-x86_64.tar.gz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "package test: $*" >&2; failed=1; }

# The .deb's files, folders left out.
cat >"$work/deb.expected" <<LIST
./usr/bin/zelmora
./usr/bin/zelmora-tag
./usr/lib/x86_64-linux-gnu/zelmora/zelmora-tag-http.so
./usr/share/applications/org.zelmora.Zelmora.desktop
./usr/share/doc/zelmora/changelog.gz
./usr/share/doc/zelmora/copyright
./usr/share/icons/hicolor/128x128/apps/zelmora.png
./usr/share/icons/hicolor/16x16/apps/zelmora.png
./usr/share/icons/hicolor/256x256/apps/zelmora.png
./usr/share/icons/hicolor/32x32/apps/zelmora.png
./usr/share/icons/hicolor/48x48/apps/zelmora.png
./usr/share/icons/hicolor/64x64/apps/zelmora.png
./usr/share/icons/hicolor/scalable/apps/zelmora.svg
./usr/share/man/man1/zelmora-tag.1.gz
./usr/share/man/man1/zelmora.1.gz
./usr/share/zelmora/manual/zelmora.en.html
./usr/share/zelmora/manual/zelmora.ru.html
./usr/share/metainfo/org.zelmora.Zelmora.metainfo.xml
./usr/share/mime/packages/org.zelmora.Zelmora.xml
LIST
export LC_ALL=C
sort -o "$work/deb.expected" "$work/deb.expected"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort >"$work/deb.files"
diff -u "$work/deb.expected" "$work/deb.files" || fail ".deb file list differs"

depends=$(dpkg-deb -f "$deb" Depends)
for need in libqt6widgets6 libcurl4 qt6-wayland qt6-translations-l10n; do
    [[ $depends == *"$need"* ]] || fail ".deb does not depend on $need: $depends"
done

printf '%s\n' "zelmora-${version}-portable-linux-x86_64/LICENSE" \
    "zelmora-${version}-portable-linux-x86_64/README.md" \
    "zelmora-${version}-portable-linux-x86_64/manual/zelmora.en.html" \
    "zelmora-${version}-portable-linux-x86_64/manual/zelmora.ru.html" \
    "zelmora-${version}-portable-linux-x86_64/zelmora" \
    "zelmora-${version}-portable-linux-x86_64/zelmora-tag" \
    "zelmora-${version}-portable-linux-x86_64/zelmora-tag-http.so" >"$work/tgz.expected"
tar -tzf "$tgz" | grep -v '/$' | sort >"$work/tgz.files"
diff -u "$work/tgz.expected" "$work/tgz.files" || fail ".tar.gz file list differs"

dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/org.zelmora.Zelmora.desktop" ||
    fail "desktop entry is not valid"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.zelmora.Zelmora.metainfo.xml" ||
    fail "metainfo is not valid"
lintian --fail-on error --suppress-tags-from-file /dev/null "$deb" || fail "lintian found errors"

# The installed copy keeps its files in the XDG folders of the user, and
# writes nothing else there.
home=$work/home
mkdir -p "$home"
env -i HOME="$home" PATH=/usr/bin:/bin "$work/root/usr/bin/zelmora-tag" --help >"$work/help" ||
    fail "zelmora-tag --help failed"
grep -q "$home/.config/zelmora/" "$work/help" || fail "--help does not name ~/.config/zelmora/"
env -i HOME="$home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen \
    timeout -s TERM 5 "$work/root/usr/bin/zelmora" 2>/dev/null || true
[ -f "$home/.config/zelmora/Config.ini" ] || fail "the window kept no Config.ini in ~/.config/zelmora/"
[ -d "$home/.local/share/zelmora" ] || fail "the window made no ~/.local/share/zelmora/"
written=$(cd "$home" && find . -type f ! -path './.cache/*' | sort)
[ "$written" = "./.config/zelmora/Config.ini" ] || fail "the window wrote more than Config.ini: $written"

# The portable copy keeps them beside itself.
mkdir -p "$work/portable"
tar -xzf "$tgz" -C "$work/portable"
folder=$work/portable/zelmora-${version}-portable-linux-x86_64
env -i HOME="$home" PATH=/usr/bin:/bin "$folder/zelmora-tag" --help | grep -q "beside the program, in $folder/" ||
    fail "the portable zelmora-tag does not name its own folder"

# Every library the portable copy loads comes with the packages the README
# names for it, or with what those depend on.
needs=$(sed -n 's/.*`apt-get install \(libqt6widgets6[^`]*\)`.*/\1/p' README.md | head -n 1)
if [ -z "$needs" ]; then
    fail "README.md names no packages for the portable copy (apt-get install libqt6widgets6 ...)"
else
    # shellcheck disable=SC2086
    closure=$(apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
                  --no-breaks --no-replaces --no-enhances $needs | grep -v '^ ' | sed 's/:.*//' | sort -u)
    libraries=$(ldd "$folder/zelmora" "$folder/zelmora-tag" "$folder/zelmora-tag-http.so" | awk '$2 == "=>" && $3 ~ /^\// {print $3}' |
                sort -u)
    for library in $libraries; do
        # dpkg knows a file by the name its package gave it, with or
        # without /usr in front (the machine's /lib is /usr/lib).
        real=$(realpath "$library")
        # dpkg -S fails when any one of these names is unknown to it.
        package=$({ dpkg -S "$library" "$real" "${library#/usr}" "/usr${library#/usr}" "${real#/usr}" \
                        "/usr${real#/usr}" 2>/dev/null || true; } | head -n 1 | sed 's/[:,].*//')
        grep -qx "$package" <<<"$closure" ||
            fail "the portable copy needs $(basename "$library") (package ${package:-unknown}), which apt-get install $needs does not bring"
    done
fi

# Each copy finds the HTTP module of --update where it keeps it: nothing
# listens on port 1, so the update fails to connect, not to load.
for tag in "$work/root/usr/bin/zelmora-tag" "$folder/zelmora-tag"; do
    status=0
    env -i HOME="$home" PATH=/usr/bin:/bin "$tag" --update --yes --url=http://127.0.0.1:1/rda.txt \
        >/dev/null 2>"$work/update" || status=$?
    if [ "$status" != 10 ] || grep -q "HTTP module" "$work/update"; then
        fail "$tag --update did not reach its HTTP module: $(cat "$work/update")"
    fi
done

if ((failed)); then
    exit 1
fi
echo "package test: both packages as expected"
