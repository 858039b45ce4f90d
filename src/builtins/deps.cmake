# Debian libraries of the built-in functions.
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
target_link_libraries(${RUNNER_TARGET} PUBLIC PkgConfig::JSONC)
