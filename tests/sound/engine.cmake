velmora_test(NAME sound_voice_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SamplerVoiceTest.cpp
  LIBS velmora_sound)
velmora_test(NAME sound_engine_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AudioEngineTest.cpp
  LIBS velmora_sound velmora_platform_fake)
velmora_test(NAME sound_sampler_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SamplerTest.cpp
  LIBS velmora_sound)
velmora_test(NAME sound_render_allocation_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RenderAllocationTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RenderGuard.cpp
          ${CMAKE_CURRENT_LIST_DIR}/RenderGuard.h
  LIBS velmora_sound velmora_tracks velmora_platform_fake ${CMAKE_DL_LIBS})
velmora_test(NAME sound_sampler_thread_test TSAN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SamplerThreadTest.cpp
  LIBS velmora_sound velmora_platform_fake)
# The song player and the engine's streams.
include(${CMAKE_CURRENT_LIST_DIR}/songs.cmake)
# Recording and analysis.
include(${CMAKE_CURRENT_LIST_DIR}/recording.cmake)
# The layer editors' arithmetic.
include(${CMAKE_CURRENT_LIST_DIR}/layeredit.cmake)
velmora_test(NAME sound_render_equivalence_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RenderEquivalenceTest.cpp
  LIBS velmora_sound)
velmora_test(NAME sound_note_lock_test TSAN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NoteLockTest.cpp
  LIBS velmora_sound)
