# Debian libraries of the audio engine. The system OpenAL library is loaded at run time.
target_link_libraries(${RUNNER_TARGET} PUBLIC ${CMAKE_DL_LIBS})
