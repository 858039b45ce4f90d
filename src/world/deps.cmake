# Debian libraries of the game world.
pkg_check_modules(ZIPLIB REQUIRED IMPORTED_TARGET libzip)
target_link_libraries(${RUNNER_TARGET} PUBLIC PkgConfig::ZIPLIB)
