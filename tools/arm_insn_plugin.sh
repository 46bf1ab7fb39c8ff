#!/bin/sh
# Builds the instruction-counting plugin of qemu's TCG (libinsn.so) from Debian's own qemu
# source package, so that it matches the plugin interface of the installed qemu-arm: the
# package is downloaded with apt-get source (through a private list of deb-src entries signed
# by Debian's archive keyring, leaving the system's apt configuration alone), and only the
# plugin header and the example plugin are unpacked and compiled. Writes the plugin into the
# directory given (default build-arm/plugin) and prints its path.
set -e
cd "$(dirname "$0")/.."
out="${1:-build-arm/plugin}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
[ -f "$out/libinsn.so" ] && { echo "$out/libinsn.so"; exit 0; }
work="$out/src"
mkdir -p "$work/lists/partial"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat > "$work/sources.list" <<LIST
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
LIST
apt_opts="-o Dir::Etc::SourceList=$work/sources.list -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists=$work/lists -o APT::Sandbox::User=root"
apt-get $apt_opts -qq update
(cd "$work" && apt-get $apt_opts -qq source --download-only qemu >/dev/null)
tarball="$(ls "$work"/qemu_*.orig.tar.xz | head -n 1)"
top="$(tar -tJf "$tarball" | head -n 1 | cut -d/ -f1)"
tar -xJf "$tarball" -C "$work" "$top/include/qemu/qemu-plugin.h" "$top/tests/plugin/insn.c"
gcc -shared -fPIC -O2 -I"$work/$top/include/qemu" $(pkg-config --cflags glib-2.0) \
    "$work/$top/tests/plugin/insn.c" -o "$out/libinsn.so" $(pkg-config --libs glib-2.0)
echo "$out/libinsn.so"
