#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks and validates what lands
# on the desktop, then removes it again with the uninstall script.
#     install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
id=org.rorur.Rorur
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install"; }
manifest="$tmp/manifest.txt"
cp "$build/install_manifest.txt" "$manifest"

desktop="$prefix/share/applications/$id.desktop"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
for f in "$prefix/bin/rorur" "$desktop" "$metainfo" "$prefix/share/icons/hicolor/scalable/apps/$id.svg"; do
  [ -e "$f" ] || fail "not installed: ${f#$prefix/}"
done
[ -x "$prefix/bin/rorur" ] || fail "the program is not executable"

desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli validate"
grep -qx "Exec=$prefix/bin/rorur %u" "$desktop" || fail "Exec does not name the installed program with %u"
grep -qx 'MimeType=x-scheme-handler/mailto;' "$desktop" || fail "not a mailto: handler"
grep -qx 'Categories=Network;Email;' "$desktop" || fail "categories"

# Every fixed-size PNG is square and of its folder's size (PNG: width and
# height are the big-endian words at bytes 16 and 20).
for size in 16 22 24 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -e "$png" ] || fail "no ${size}px icon"
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "${size}px icon is ${w}x${h}"
done

# The manual page renders without a warning and man finds it by name.
page="$prefix/share/man/man1/rorur.1.gz"
[ -e "$page" ] || fail "no manual page"
warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1) || fail "groff"
[ -z "$warnings" ] || fail "manual page: $warnings"
MANPATH="$prefix/share/man" MANWIDTH=80 man rorur 2>/dev/null | grep -q -- '--batch' || fail "man rorur"

# The completion offers the batch actions and the profile's account names.
completion="$prefix/share/bash-completion/completions/rorur"
[ -e "$completion" ] || fail "no bash completion"
mkdir -p "$tmp/profile"
printf '[MAILBOX-0]\r\nName=Home\r\n[MAILBOX-1]\r\nName=Work Mail\r\n' >"$tmp/profile/Zavo.ini"
offered=$(bash -c 'source "$1"
  offer() { COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _rorur; printf "%s," "${COMPREPLY[@]}"; echo; }
  offer rorur --batch ""; offer rorur --batch check --profile-dir "$2" --account ""' _ "$completion" "$tmp/profile")
[ "$offered" = $'check,check-all,update,update-all,send,import,export,\nHome,Work\\ Mail,' ] || fail "completion offered: $offered"

# The timer's units are sound; the service runs the installed program.
units="$prefix/share/systemd/user"
grep -qx "ExecStart=$prefix/bin/rorur --batch check-all --notify" "$units/rorur-check.service" ||
  fail "the service does not run the installed program"
MANPATH="$prefix/share/man" systemd-analyze verify "$units/rorur-check.service" "$units/rorur-check.timer" ||
  fail "systemd-analyze verify"

# --help prints the usage and exits, without a window.
help=$(QT_QPA_PLATFORM=none "$prefix/bin/rorur" --help) || fail "--help: exit status $?"
grep -q -- '--batch ACTION' <<<"$help" || fail "--help does not show the batch program"
version=$(QT_QPA_PLATFORM=none "$prefix/bin/rorur" --version) || fail "--version: exit status $?"
[[ $version == "Rorur Ver. "* ]] || fail "--version printed: $version"

# The installed program starts far enough to answer --batch with a usage error.
status=0
"$prefix/bin/rorur" --batch no-such-action --profile-dir "$tmp/profile" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "installed program: exit status $status for a wrong command line"

cmake -DMANIFEST="$manifest" -P "$source/cmake/Uninstall.cmake" >/dev/null || fail "uninstall"
left=$(find "$prefix" -type f | head -5)
[ -z "$left" ] || fail "left after uninstall: $left"
echo "install and uninstall: ok"
