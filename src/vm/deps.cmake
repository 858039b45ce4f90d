# Debian libraries of the interpreter: Unicode character categories (text-to-number white space).
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
target_link_libraries(${RUNNER_TARGET} PUBLIC PkgConfig::UTF8PROC)
# libffi: calls of native library functions whose signature is known only at run time.
pkg_check_modules(FFI REQUIRED IMPORTED_TARGET libffi)
target_link_libraries(${RUNNER_TARGET} PUBLIC PkgConfig::FFI)
