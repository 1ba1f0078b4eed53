# Debian's hardening flags for every target: what dpkg-buildflags gives with hardening=+all (stack
# protector, _FORTIFY_SOURCE, format checks, PIE, full RELRO), without its optimisation and debug flags,
# which the build type chooses. Bookworm's dpkg-buildflags lacks the stack-clash and control-flow (CET)
# protection that later ones add ("stackclash", "branch"); they are added here where the compiler has them.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

function(quorvane_buildflags kind out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${DPKG_BUILDFLAGS} --get ${kind}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^(-g.*|-O.*|-ffile-prefix-map=.*|-fdebug-prefix-map=.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

quorvane_buildflags(CPPFLAGS hardening_cppflags)
quorvane_buildflags(CXXFLAGS hardening_cxxflags)
quorvane_buildflags(LDFLAGS hardening_ldflags)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "have${flag}" have)
  check_cxx_compiler_flag(${flag} ${have})
  if(${have})
    list(APPEND hardening_cxxflags ${flag})
  endif()
endforeach()

# _FORTIFY_SOURCE works only in optimised code (and warns elsewhere).
list(TRANSFORM hardening_cppflags REPLACE "^(-D_FORTIFY_SOURCE=.*)$" "$<$<NOT:$<CONFIG:Debug>>:\\1>")
add_compile_options(${hardening_cppflags} ${hardening_cxxflags})
add_link_options(${hardening_ldflags})

check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
message(STATUS "Hardening flags: ${hardening_cppflags} ${hardening_cxxflags} ${hardening_ldflags} (PIE)")
