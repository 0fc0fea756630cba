# fmt is used header-only: its shared library would cost a load at every
# start of the program. Rewrites fmt::fmt in the list named `deps`.
macro(varquil_fmt_header_only deps)
  list(TRANSFORM ${deps} REPLACE "^fmt::fmt$" fmt::fmt-header-only)
endmacro()

# varquil_module(<name> SOURCES ... [DEPS ...])
# One static library per layer, named varquil_<name>; the executable links
# them all, and each layer's tests link only what they need.
function(varquil_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  varquil_fmt_header_only(ARG_DEPS)
  add_library(varquil_${name} STATIC ${ARG_SOURCES})
  target_include_directories(varquil_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(varquil_${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY VARQUIL_MODULES varquil_${name})
endfunction()

# varquil_test(<name> [E2E] SOURCES ... DEPS ...): one GoogleTest
# executable. E2E tests run the built binary (tests/support/run_binary.h).
function(varquil_test name)
  cmake_parse_arguments(ARG "E2E" "" "SOURCES;DEPS" ${ARGN})
  varquil_fmt_header_only(ARG_DEPS)
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src
                                             ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main
                                        GTest::gmock)
  # Test tables name only the fields a case sets; the rest keep defaults.
  target_compile_options(${name} PRIVATE -Wno-missing-field-initializers)
  target_compile_definitions(
    ${name} PRIVATE VARQUIL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                    VARQUIL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(ARG_E2E)
    target_link_libraries(${name} PRIVATE varquil_test_support)
    add_dependencies(${name} varquil)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120)
endfunction()
