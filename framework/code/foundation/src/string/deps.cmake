# The Base64 coders run over Crypto++, kept out of the public headers. Its static archive is
# linked, so that the framework carries only the few objects the coders use: the shared library
# would be mapped whole into every program and its tens of thousands of relocations resolved at
# every start. Its symbols stay inside the framework.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VORN_CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
find_library(VORN_CRYPTOPP_ARCHIVE NAMES libcrypto++.a HINTS ${VORN_CRYPTOPP_LIBRARY_DIRS})
if(VORN_CRYPTOPP_ARCHIVE)
    target_include_directories(Vorn PRIVATE ${VORN_CRYPTOPP_INCLUDE_DIRS})
    target_link_libraries(Vorn PRIVATE "${VORN_CRYPTOPP_ARCHIVE}")
    target_link_options(Vorn PRIVATE "LINKER:--exclude-libs,libcrypto++.a")
else()
    target_link_libraries(Vorn PRIVATE PkgConfig::VORN_CRYPTOPP)
endif()
