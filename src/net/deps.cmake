# Debian libraries of the networking layer: libcurl (OpenSSL flavour) for HTTP and HTTPS.
pkg_check_modules(CURLLIB REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(${RUNNER_TARGET} PUBLIC PkgConfig::CURLLIB)
