# Debian libraries of the object runtime: Unicode case mappings (toLowerCase, toUpperCase).
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
target_link_libraries(${RUNNER_TARGET} PUBLIC PkgConfig::UTF8PROC)
# json-c: the JSON object's tokenizer and text.
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
target_link_libraries(${RUNNER_TARGET} PUBLIC PkgConfig::JSONC)
