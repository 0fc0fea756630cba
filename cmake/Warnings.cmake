# The warnings every target is compiled with. VARQUIL_WERROR makes them
# errors; scripts/test.sh builds that way, a user's build does not, so that
# a newer compiler's new warnings never stop an install.
option(VARQUIL_WERROR "Treat compiler warnings as errors" OFF)

set(VARQUIL_WARNINGS
    -Wall
    -Wextra
    -Wshadow
    -Wnon-virtual-dtor
    -Woverloaded-virtual
    -Wimplicit-fallthrough
    -Wold-style-cast
    -Wconversion)
# Left out: -Wnull-dereference, whose alarms at -O2 come from inside
# libstdc++'s streambuf, not from this code.
# clang's -Wconversion takes in -Wsign-conversion, which g++'s does not for
# C++; the two compilers check the same.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND VARQUIL_WARNINGS -Wno-sign-conversion)
endif()
add_compile_options(${VARQUIL_WARNINGS})
if(VARQUIL_WERROR)
  add_compile_options(-Werror)
endif()
