#!/usr/bin/env bash
# fx_embed_glsl (cmake/EmbedGLSL.cmake) on a small project of its own:
#   - every byte of a file reaches the program, whatever it holds (quotes, backslashes, a raw-string
#     delimiter, UTF-8, CR LF, no final line break, nothing at all), under the name the naming rule gives;
#   - editing a file rebuilds the program with the new text;
#   - two files of one base name, two names that give one C++ name, and a name that cannot become one fail
#     the configure step and say why.
# usage: bash embed_glsl.sh [MODULE FXHOST] (the arguments every script test gets; unused)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
cmake=${CMAKE:-cmake}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A project embedding the .glsl files under its src/, with a program that checks the table against the files.
make_project() {
  local dir=$1
  mkdir -p "$dir/src"
  cat > "$dir/CMakeLists.txt" << EOF
cmake_minimum_required(VERSION 3.20)
project(embedcheck CXX)
set(CMAKE_CXX_STANDARD 17)
include($root/cmake/EmbedGLSL.cmake)
file(GLOB_RECURSE glsl CONFIGURE_DEPENDS src/*.glsl)
add_executable(embedcheck check.cpp $root/sdk/shader_source.cpp)
target_include_directories(embedcheck PRIVATE $root)
target_compile_definitions(embedcheck PRIVATE BASE_DIR="$dir/src/")
fx_embed_glsl(TARGET embedcheck BASE_DIR $dir/src FILES \${glsl})
EOF
}

make_project "$work/good"
mkdir -p "$work/good/src/a" "$work/good/src/b"
printf 'const char* s = R"GLSL(x)GLSL";\r\n// "quoted" \\ back\tslash caf\xc3\xa9\r\nno final break' \
  > "$work/good/src/a/field_stabiliser.glsl"
: > "$work/good/src/b/generated_main.glsl"
printf '0123456789abcde\n' > "$work/good/src/safe_math.glsl"   # exactly one line of the generated array
cat > "$work/good/check.cpp" << 'EOF'
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "generated/embedded_glsl.h"

int main() {
    // The names the rule promises; a wrong rule fails to compile here.
    const ffglex::GLSLFile* named[] = {&kFieldStabiliserGLSL, &kGeneratedMainGLSL, &kSafeMathGLSL};
    if (kEmbeddedGLSLFileCount != 3)
        return std::printf("%zu files embedded\n", kEmbeddedGLSLFileCount), 1;
    for (const ffglex::GLSLFile* file : named) {
        std::ifstream in(std::string(BASE_DIR) + file->name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        if (!in || bytes.str() != file->text)
            return std::printf("%s differs from its file\n", file->name), 1;
    }
    std::printf("%s|%s|%s\n", kEmbeddedGLSLFiles[0]->name, kEmbeddedGLSLFiles[1]->name, kEmbeddedGLSLFiles[2]->name);
    return 0;
}
EOF

"$cmake" -S "$work/good" -B "$work/good/build" > "$work/log" 2>&1 || { cat "$work/log"; fail "configure"; }
"$cmake" --build "$work/good/build" > "$work/log" 2>&1 || { cat "$work/log"; fail "build"; }
listed=$("$work/good/build/embedcheck") || fail "embedded texts: $listed"
[ "$listed" = "a/field_stabiliser.glsl|b/generated_main.glsl|safe_math.glsl" ] || fail "names and order: $listed"

# An edited file is embedded again on the next build.
printf 'void main() {}\n' > "$work/good/src/b/generated_main.glsl"
"$cmake" --build "$work/good/build" > "$work/log" 2>&1 || { cat "$work/log"; fail "rebuild"; }
"$work/good/build/embedcheck" > /dev/null || fail "the edited file did not reach the program"

# Names that cannot be embedded: configure fails and says why.
n=0
while IFS='|' read -r first second message; do
  dir="$work/bad$((++n))"
  make_project "$dir"
  for file in $first $second; do
    mkdir -p "$(dirname "$dir/src/$file")"
    : > "$dir/src/$file"
  done
  if "$cmake" -S "$dir" -B "$dir/build" > "$work/log" 2>&1; then
    fail "configure accepted $first and $second"
  fi
  # CMake wraps long messages: compare with the lines joined.
  tr -s ' \n' ' ' < "$work/log" | grep -qF "$message" || { cat "$work/log"; fail "no '$message' for $first and $second"; }
done << 'EOF'
a/mask.glsl|b/mask.glsl|two files named mask.glsl
ab_c.glsl|ab_C.glsl|would both be kAbCGLSL
2d_blur.glsl||a base name must be a letter
EOF
echo "embed_glsl: ok"
