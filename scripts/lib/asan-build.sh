# The build with AddressSanitizer and UndefinedBehaviorSanitizer (clang-14) that scripts/test-sanitizers runs the
# suite of and scripts/fuzz takes its libFuzzer targets from: one build, so the tree is compiled once for both.
# Sourced by those two scripts; not a script of its own.
#   asan_build_dir          the folder, ASAN_BUILD_DIR or build-asan (FUZZ_BUILD_DIR names it for scripts/fuzz)
#   asan_configure          configures it; an earlier build there made with another compiler is cleared first
#
# Every object carries -fsanitize=fuzzer-no-link, the coverage hooks libFuzzer steers by, so that the fuzz targets
# see the edges of all the code they reach; only the fuzz executables link libFuzzer itself (-fsanitize=fuzzer),
# and in the others the sanitizer runtime answers the hooks with nothing. -O1, as the sanitizers advise. Line
# tables, with the functions' full names (-fdebug-info-for-profiling), are all the debug information a report
# needs: every frame of a stack keeps its qualified function, file and line, inlined frames included, and the
# stack objects an overflow report lists come from the instrumentation.
# clang links the sanitizer runtime into executables only, so the module leaves its references to the runtime for
# the executable that loads it to answer (FX_MODULE_NO_UNDEFINED=OFF); the main build keeps that check.
# Warnings are errors here too, as in the main build: clang warns of things gcc lets pass. The benchmarks, which no
# suite runs, are the main build's business.
asan_build_dir=${ASAN_BUILD_DIR:-build-asan}
asan_sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

asan_configure() {
  local cache=$asan_build_dir/CMakeCache.txt
  if [ -f "$cache" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-14$' "$cache"; then
    echo "$asan_build_dir was built with another compiler: building it anew with clang-14"
    rm -rf "$asan_build_dir"
  fi
  cmake -S . -B "$asan_build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DFX_WERROR=ON -DFX_BUILD_BENCH=OFF -DFX_MODULE_NO_UNDEFINED=OFF \
    -DFX_FUZZ=ON -DFX_FUZZ_SECONDS="${FUZZ_SECONDS:-20}" \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $asan_sanitize" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -fdebug-info-for-profiling" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
}
