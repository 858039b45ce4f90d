# Debian libraries of the platform layer.
pkg_check_modules(X11LIBS REQUIRED IMPORTED_TARGET x11 xrandr xxf86vm)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
target_link_libraries(${RUNNER_TARGET} PUBLIC PkgConfig::X11LIBS OpenGL::OpenGL OpenGL::GLX)
