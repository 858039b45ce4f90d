# Debian libraries of the assets: FreeType for the fonts made from TrueType files.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
target_link_libraries(${RUNNER_TARGET} PUBLIC PkgConfig::FREETYPE)
