# Writes a text file into a C++ source as a constant: cmake -DIN=FILE -DOUT=SOURCE -DNAME=SYMBOL
# -P embed_text.cmake gives `const char SYMBOL[]` (the file's bytes and a closing zero) and
# `const size_t SYMBOLSize` (the bytes without the zero).
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
get_filename_component(source "${IN}" NAME)
file(WRITE "${OUT}"
  "// Made at build time from ${source} by cmake/embed_text.cmake.\n"
  "#include <cstddef>\n"
  "extern const char ${NAME}[];\n"
  "extern const size_t ${NAME}Size;\n"
  "const char ${NAME}[] = {${bytes}0};\n"
  "const size_t ${NAME}Size = sizeof ${NAME} - 1;\n")
