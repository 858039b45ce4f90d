# Debian libraries of the object runtime: Unicode case mappings (toLowerCase, toUpperCase).
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
target_link_libraries(${RUNNER_TARGET} PUBLIC PkgConfig::UTF8PROC)
