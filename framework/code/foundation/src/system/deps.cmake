# Sessions come from logind and the system bus is opened through sd-bus (libsystemd), token
# privileges are capabilities (libcap).
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::VornLibsystemd)
    pkg_check_modules(VornLibsystemd REQUIRED IMPORTED_TARGET libsystemd)
endif()
if(NOT TARGET PkgConfig::VornLibcap)
    pkg_check_modules(VornLibcap REQUIRED IMPORTED_TARGET libcap)
endif()
target_link_libraries(Vorn PRIVATE PkgConfig::VornLibsystemd PkgConfig::VornLibcap)
# The registry is kept by the registry store (framework/linux/registry), linked in privately; acting
# for another account (framework/linux/identity) is shared by it, the impersonation and programs,
# linked in whole, since programs and subsystems call parts of it that nothing in the framework does
# (ProgramIdentity, for a crash handler).
target_link_libraries(Vorn PRIVATE vorn_linux_registry
    "$<LINK_LIBRARY:WHOLE_ARCHIVE,vorn_linux_identity>")
