# The sampler's render cost, and the same note script through libfluidsynth.
pkg_check_modules(VELMORA_FLUIDSYNTH IMPORTED_TARGET fluidsynth)
if(VELMORA_FLUIDSYNTH_FOUND)
  velmora_bench(NAME sampler_render_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SamplerRenderBench.cpp
    LIBS velmora_sound velmora_platform_fake PkgConfig::VELMORA_FLUIDSYNTH)
endif()
# The stop of a recorded take.
include(${CMAKE_CURRENT_LIST_DIR}/recording.cmake)
