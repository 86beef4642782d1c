# The Base64 coders run over Crypto++, kept out of the public headers.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VORN_CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
target_link_libraries(Vorn PRIVATE PkgConfig::VORN_CRYPTOPP)
