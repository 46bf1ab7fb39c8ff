#!/bin/sh
# Makes the armel sysroot for the ARM cross build: Debian's armel packages of SDL 1.2,
# SDL_image, libpng, zlib, GoogleTest and the C and C++ libraries, unpacked (not installed)
# into the directory given (default build-arm/sysroot). The host's own armel multiarch packages
# cannot be installed beside its newer security updates, hence a separate tree. Absolute
# library links are made relative so that they point inside the tree. Does nothing when the
# tree is already complete.
set -e
cd "$(dirname "$0")/.."
root="${1:-build-arm/sysroot}"
suite="${ZELMORIX_ARM_SUITE:-bookworm}"
mirror="${ZELMORIX_ARM_MIRROR:-http://deb.debian.org/debian}"
[ -f "$root/.complete" ] && exit 0
rm -rf "$root"
mkdir -p "$(dirname "$root")"
mmdebstrap --quiet --variant=extract --architectures=armel \
    --include=libc6-dev,libstdc++-12-dev,libsdl1.2-dev,libsdl-image1.2-dev,libpng-dev,zlib1g-dev,libgtest-dev \
    "$suite" "$root" "$mirror"
root="$(cd "$root" && pwd)"
find "$root" -type l -lname '/*' ! -path "$root/dev/*" | while read -r link; do
    target="$(readlink "$link")"
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$root$target")" "$link"
done
touch "$root/.complete"
echo "armel sysroot ready in $root"
