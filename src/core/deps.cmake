# Debian libraries of the core services.
find_package(ZLIB REQUIRED)
target_link_libraries(${RUNNER_TARGET} PUBLIC ZLIB::ZLIB)
