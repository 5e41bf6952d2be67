# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the Windows build scripts: fetches Debian source packages
# through a private apt configuration that reads the machine's own Debian
# sources as deb-src entries, leaving the machine's apt configuration alone.
#   windows_fetch_sources WORKDIR DEST PACKAGE=VERSION...
# The entries are those apt itself reads from the machine's files, whatever
# mix of one-line (.list) and deb822 (.sources) files lists them and however
# often: one deb-src entry per archive and suite, with the components the
# machine uses. Archives whose Release file names an origin other than
# Debian's ("Debian", "Debian Backports") are left out: their source
# packages are not needed, and most have none. `apt-get
# source` needs dpkg-source (package dpkg-dev).
windows_fetch_sources() {
    local apt_dir=$1/apt dest=$2 keyring n=0
    shift 2
    rm -rf "$apt_dir"
    mkdir -p "$apt_dir/sources" "$apt_dir/trusted" "$apt_dir/lists/partial" \
        "$apt_dir/cache/archives/partial" "$dest"

    # Origins as the machine's downloaded Release files name them (none
    # where apt has not fetched them yet), then every archive, suite and
    # component apt would fetch.
    {
        apt-get indextargets --format 'origin $(REPO_URI) $(RELEASE) $(ORIGIN)' \
            'Identifier: Packages' 2>/dev/null || true
        # (apt's warnings about entries listed twice are the machine's own
        # business.)
        apt-get indextargets --no-release-info --format 'target $(REPO_URI) $(RELEASE) $(COMPONENT)' \
            'Identifier: Packages' 2>"$apt_dir/indextargets.log" ||
            cat "$apt_dir/indextargets.log" >&2
    } | awk '
        $1 == "origin" { origin[$2 " " $3] = $4; next }
        $1 == "target" {
            key = $2 " " $3
            # An origin apt does not know prints as its placeholder.
            if (key in origin && origin[key] != "Debian" && origin[key] !~ /^\$\(/) next
            if (!(key in seen)) { seen[key] = 1; order[++n] = key }
            if ($4 != "" && index(" " components[key] " ", " " $4 " ") == 0)
                components[key] = components[key] (components[key] == "" ? "" : " ") $4
        }
        END {
            for (i = 1; i <= n; ++i) {
                split(order[i], part, " ")
                printf "Types: deb-src\nURIs: %s\nSuites: %s\n", part[1], part[2]
                if (components[order[i]] != "") printf "Components: %s\n", components[order[i]]
                printf "\n"
            }
        }' >"$apt_dir/sources/machine.sources"
    if ! grep -q '^URIs:' "$apt_dir/sources/machine.sources"; then
        echo "windows-sources.sh: apt lists no Debian archive on this machine" >&2
        return 1
    fi

    # The keys the machine's apt trusts: its trusted keyrings and every
    # keyring file that one of its entries names with Signed-By.
    local list parts trusted trusted_parts
    eval "$(apt-config shell list Dir::Etc::SourceList/f parts Dir::Etc::SourceParts/d \
        trusted Dir::Etc::Trusted/f trusted_parts Dir::Etc::TrustedParts/d)"
    {
        # Any of these may name nothing on a given machine (no *.gpg, no
        # deb822 file, no signed-by=): that is no failure of the listing.
        ls -1 "$trusted" "$trusted_parts"*.gpg "$trusted_parts"*.asc 2>/dev/null || true
        sed -n 's/^Signed-By:[[:space:]]*\(\/[^[:space:]]*\)[[:space:]]*$/\1/p' \
            "$parts"*.sources 2>/dev/null || true
        { grep -ho 'signed-by=[^] ]*' "$list" "$parts"*.list 2>/dev/null || true; } |
            cut -d= -f2- | tr ',' '\n'
    } | sort -u | while read -r keyring; do
        [ -f "$keyring" ] || continue
        n=$((n + 1))
        case $keyring in
        *.asc) ln -s "$keyring" "$apt_dir/trusted/$n.asc" ;;
        *) ln -s "$keyring" "$apt_dir/trusted/$n.gpg" ;;
        esac
    done

    local private_apt=(-o APT::Sandbox::User=root -o Dir::Etc::SourceList=/dev/null
                       -o "Dir::Etc::SourceParts=$apt_dir/sources"
                       -o "Dir::Etc::Trusted=$apt_dir/trusted.gpg"
                       -o "Dir::Etc::TrustedParts=$apt_dir/trusted"
                       -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
    # An archive without source indexes fails the update; the source
    # packages that are needed may still be found in the others.
    apt-get "${private_apt[@]}" -qq update ||
        echo "windows-sources.sh: some deb-src indexes could not be fetched; trying the others" >&2
    (cd "$dest" && apt-get "${private_apt[@]}" -qq source "$@" >/dev/null)
    rm -rf "$apt_dir"
}
