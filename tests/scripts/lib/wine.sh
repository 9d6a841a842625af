# The Wine set-up of the tests that run the cross-built fxhost.exe (windows_module.sh, release_package.sh). Sourced
# with $win set to the cross build's folder, under the X server the test runs on; it
#   - uses a prefix of our own, $win/wineprefix, kept between runs (its first start takes ~10 s) and shared by
#     those tests (ctest runs them one after the other), with no Mono or Gecko prompts;
#   - keeps HOME inside the build, so the prefix's "Documents" never points into a real home folder;
#   - leaves the module's logs off (FX_PERF, FX_PASS_TIMES unset) unless a test turns them on;
#   - gives wine (runs a Windows program), winpath PATH (PATH as Wine names it, on drive Z:) and wine_stop (lets
#     Wine's own processes end, while the X server is still there: call it on exit).
# Not a test of its own: it lives in lib/ so that tests/CMakeLists.txt does not register it.

export WINEPREFIX=$win/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" HOME=$win/winehome
mkdir -p "$HOME"
unset FX_PERF FX_PASS_TIMES

wine() { /usr/lib/wine/wine64 "$@"; }

winpath() {
  local path
  path=$(realpath -m "$1")
  printf 'Z:%s' "${path//\//\\}"
}

wine_stop() { timeout 60 /usr/lib/wine/wineserver -w || true; }
