# Start-up time of the window and of the core alone, each a new process of
# the probe on the real platform.
velmora_bench(NAME startup_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StartupBench.cpp)
if(TARGET startup_bench)
  add_dependencies(startup_bench velmora_start_probe)
  target_compile_definitions(startup_bench PRIVATE VELMORA_START_PROBE="$<TARGET_FILE:velmora_start_probe>")
endif()
