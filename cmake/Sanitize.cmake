# VARQUIL_SANITIZE builds every target with the sanitizers it lists, in the
# form -fsanitize= takes (address,undefined for scripts/test.sh's second
# tree). A finding ends the process instead of being reported and passed
# over, and frame pointers stay for the reports' stack traces. A Debug build
# with sanitizers is compiled at -O1, which keeps the suite within its time
# limits.
set(VARQUIL_SANITIZE "" CACHE STRING
    "Sanitizers to build with, as -fsanitize= takes them (e.g. address,undefined)")
if(VARQUIL_SANITIZE)
  add_compile_options(-fsanitize=${VARQUIL_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VARQUIL_SANITIZE})
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_compile_options(-O1)
  endif()
  # GCC's manual warns that sanitizers raise false -Wmaybe-uninitialized
  # alarms (here inside libstdc++'s <regex> and <functional>); the tree
  # without sanitizers keeps that warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
