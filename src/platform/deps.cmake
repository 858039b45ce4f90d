# Debian libraries of the platform layer.
pkg_check_modules(X11LIBS REQUIRED IMPORTED_TARGET x11 xrandr xxf86vm)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
target_link_libraries(${RUNNER_TARGET} PUBLIC PkgConfig::X11LIBS OpenGL::OpenGL OpenGL::GLX)

# The Linux rows of the public game-controller database (data/gamecontrollerdb/, its zlib
# licence beside it), built into the runner as the text kGamepadDatabase.
set(gamepad_db ${CMAKE_SOURCE_DIR}/data/gamecontrollerdb/linux.txt)
set(gamepad_db_source ${CMAKE_BINARY_DIR}/generated/gamepad_database.cpp)
add_custom_command(OUTPUT ${gamepad_db_source}
  COMMAND ${CMAKE_COMMAND} -DIN=${gamepad_db} -DOUT=${gamepad_db_source} -DNAME=kGamepadDatabase
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
  DEPENDS ${gamepad_db} ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
  COMMENT "Embedding the game-controller database")
target_sources(${RUNNER_TARGET} PRIVATE ${gamepad_db_source})
