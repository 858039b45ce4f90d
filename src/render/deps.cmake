# Debian libraries of the rendering layer: OpenGL through GLX, and the image codecs.
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
target_link_libraries(${RUNNER_TARGET} PUBLIC OpenGL::OpenGL OpenGL::GLX)
pkg_check_modules(PNGLIB REQUIRED IMPORTED_TARGET libpng)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
target_link_libraries(${RUNNER_TARGET} PUBLIC PkgConfig::PNGLIB JPEG::JPEG GIF::GIF)
