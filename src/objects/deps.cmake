# Debian libraries of the object runtime: Unicode case mappings (toLowerCase, toUpperCase),
# json-c (the JSON object's tokenizer and text) and PCRE2 (RegExp).
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
target_link_libraries(${RUNNER_TARGET} PUBLIC PkgConfig::UTF8PROC PkgConfig::JSONC PkgConfig::PCRE2)
