# Shared helpers for the Velmora build: sanitizer flavours, tests, fuzz
# targets and benchmarks.

if(VELMORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELMORA_FUZZ needs clang (configure with CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -D_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=address,undefined)
elseif(VELMORA_SANITIZER STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -D_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=address,undefined)
elseif(VELMORA_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VELMORA_SANITIZER STREQUAL "")
  message(FATAL_ERROR "VELMORA_SANITIZER must be empty, address or thread")
endif()

add_custom_target(tsan_tests)
add_custom_target(fuzz_targets)
set_property(GLOBAL PROPERTY VELMORA_FUZZ_LIST "")

# velmora_test(NAME n SOURCES a.cpp... [LIBS l...] [LABELS x...] [TSAN]
#              [ENVIRONMENT K=V...] [TIMEOUT s] [NO_MAIN] [XVFB])
# A GoogleTest executable registered with CTest. Tests marked TSAN also carry
# the label "tsan" and are the only ones the ThreadSanitizer build compiles.
# XVFB tests discover and run on an X server of their own (xvfb-run) with
# Mesa's software OpenGL; sanitizer builds ignore that driver's own leaks.
function(velmora_test)
  cmake_parse_arguments(T "TSAN;NO_MAIN;XVFB" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(VELMORA_FUZZ)
    return()
  endif()
  if(VELMORA_SANITIZER STREQUAL "thread" AND NOT T_TSAN)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_NO_MAIN)
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gmock ${T_LIBS})
  else()
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  endif()
  set(labels ${T_LABELS})
  if(T_TSAN)
    list(APPEND labels tsan)
    add_dependencies(tsan_tests ${T_NAME})
  endif()
  if(T_XVFB)
    set(runner "/usr/bin/xvfb-run;-a;-s;-screen 0 1280x1024x24;/usr/bin/env;QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1")
    if(NOT VELMORA_SANITIZER STREQUAL "")
      # The X keyboard library copies a keymap name with strndup from a
      # buffer that has no terminator, which the strict string check reports.
      list(APPEND runner "LSAN_OPTIONS=intercept_strndup=0:suppressions=${PROJECT_SOURCE_DIR}/cmake/mesa-lsan.supp")
    endif()
  else()
    set(runner "/usr/bin/env;QT_QPA_PLATFORM=offscreen")
  endif()
  # gtest_discover_tests splits an ENVIRONMENT list into separate values and
  # keeps only the first, so the environment comes through `env` as the
  # executor of both discovery and the runs.
  set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR
    "${runner};VELMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};${T_ENVIRONMENT}")
  set(props TIMEOUT ${T_TIMEOUT})
  # Each JACK test starts servers of its own, and a machine's JACK registry
  # holds only eight: ctest runs the tests labelled jack one at a time.
  if("jack" IN_LIST labels)
    list(APPEND props RESOURCE_LOCK jack_server)
  endif()
  # Discovery flattens the property list and keeps a test's first label
  # only, so the labels go last. (The ThreadSanitizer build registers its
  # threaded tests alone and runs them all, whatever their labels say.)
  if(labels)
    list(APPEND props LABELS "${labels}")
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${props})
endfunction()

# velmora_fuzz(NAME n SOURCES a.cpp... [LIBS l...])
# A libFuzzer target, built only with VELMORA_FUZZ. Its seed corpus is
# fuzz/corpus/<n>/ when that folder exists.
function(velmora_fuzz)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT VELMORA_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_targets ${F_NAME})
  set_property(GLOBAL APPEND PROPERTY VELMORA_FUZZ_LIST ${F_NAME})
endfunction()

# velmora_bench(NAME n SOURCES a.cpp... [LIBS l...])
# A Google Benchmark executable, built with the normal build only.
function(velmora_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(VELMORA_FUZZ OR NOT VELMORA_SANITIZER STREQUAL "")
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark ${B_LIBS})
endfunction()

# Writes the list of fuzz targets for scripts/test: one "name path" line each.
function(velmora_finish)
  get_property(list GLOBAL PROPERTY VELMORA_FUZZ_LIST)
  set(text "")
  foreach(name IN LISTS list)
    string(APPEND text "${name} $<TARGET_FILE:${name}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets.txt CONTENT "${text}")
endfunction()
