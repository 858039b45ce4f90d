# Debian libraries of the audio engine: the Vorbis decoder over libogg. The system OpenAL
# library is loaded at run time, never linked.
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile ogg)
target_link_libraries(${RUNNER_TARGET} PUBLIC PkgConfig::VORBISFILE ${CMAKE_DL_LIBS})
