# Debian libraries of the rendering layer: OpenGL through GLX.
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
target_link_libraries(${RUNNER_TARGET} PUBLIC OpenGL::OpenGL OpenGL::GLX)
