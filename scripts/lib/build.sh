# The one build scripts/demo and scripts/test share: the same folder (BUILD_DIR, else build), generator and flags,
# so that whichever runs second builds nothing the first one built. Sourced; not a script of its own.
#   build_dir              the folder
#   configure_build        configures it: Ninja, RelWithDebInfo, warnings as errors
#   build_all [ARGS...]    builds every target of it (ARGS go to cmake --build)
build_dir=${BUILD_DIR:-build}

configure_build() {
  local generator
  # A folder made with another generator (an older scripts/demo used cmake's default) cannot switch in place;
  # its cache goes, the rest is rebuilt once by Ninja.
  generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build_dir/CMakeCache.txt" 2> /dev/null || true)
  if [ -n "$generator" ] && [ "$generator" != Ninja ]; then
    echo "$build_dir was configured for '$generator'; configuring it again for Ninja" >&2
    rm -rf "$build_dir/CMakeCache.txt" "$build_dir/CMakeFiles"
  fi
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFX_WERROR=ON
}

build_all() {
  cmake --build "$build_dir" -j"$(nproc)" "$@"
}
