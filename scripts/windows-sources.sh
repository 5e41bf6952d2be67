# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the Windows build scripts: fetches Debian source packages
# through a private apt configuration that reads the machine's own Debian
# sources as deb-src entries, leaving the machine's apt configuration alone.
#   windows_fetch_sources WORKDIR DEST PACKAGE=VERSION...
windows_fetch_sources() {
    local apt_dir=$1/apt dest=$2 f
    shift 2
    mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$dest"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" > "$apt_dir/sources/$(basename "$f")"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -e "$f" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" > "$apt_dir/sources/$(basename "$f")"
    done
    local private_apt=(-o APT::Sandbox::User=root -o Dir::Etc::SourceList=/dev/null
                       -o "Dir::Etc::SourceParts=$apt_dir/sources"
                       -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
    apt-get "${private_apt[@]}" -qq update
    (cd "$dest" && apt-get "${private_apt[@]}" -qq source "$@" >/dev/null)
    rm -rf "$apt_dir"
}
