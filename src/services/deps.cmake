# Debian libraries of the platform services: json-c (the store's JSON texts).
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
target_link_libraries(${RUNNER_TARGET} PUBLIC PkgConfig::JSONC)
