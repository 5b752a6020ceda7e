# Turns one PNG file into a C++ header holding its bytes:
#   cmake -DINPUT=<file.png> -DOUTPUT=<file.h> -DNAME=<identifier> -P EmbedPng.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
get_filename_component(source "${INPUT}" NAME)
file(WRITE "${OUTPUT}"
  "// Generated from ${source} at build time.\n"
  "#pragma once\n"
  "inline constexpr unsigned char ${NAME}[] = {\n${bytes}\n};\n")
