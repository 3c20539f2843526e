# Audio output to PulseAudio through its simple client, output and input
# over RtAudio (PulseAudio input, ALSA, JACK), the null
# output, audio file decoding (libsndfile + libsamplerate) and the RIFF chunk
# reader; the fake input for tests.
pkg_check_modules(VELMORA_RTAUDIO REQUIRED IMPORTED_TARGET rtaudio)
pkg_check_modules(VELMORA_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(VELMORA_SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
pkg_check_modules(VELMORA_PULSE REQUIRED IMPORTED_TARGET libpulse-simple)

target_sources(velmora_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AudioApis.h
  ${CMAKE_CURRENT_LIST_DIR}/RtAudioOutput.h
  ${CMAKE_CURRENT_LIST_DIR}/RtAudioInput.h
  ${CMAKE_CURRENT_LIST_DIR}/RtAudioStreams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NullAudioOutput.h
  ${CMAKE_CURRENT_LIST_DIR}/NullAudioOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PulseAudioOutput.h
  ${CMAKE_CURRENT_LIST_DIR}/PulseAudioOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioBackends.h
  ${CMAKE_CURRENT_LIST_DIR}/AudioBackends.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioFileDecoder.h
  ${CMAKE_CURRENT_LIST_DIR}/SndfileDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RiffChunk.h
  ${CMAKE_CURRENT_LIST_DIR}/RiffChunk.cpp)
target_link_libraries(velmora_platform PRIVATE PkgConfig::VELMORA_RTAUDIO PkgConfig::VELMORA_SNDFILE
  PkgConfig::VELMORA_SAMPLERATE PkgConfig::VELMORA_PULSE)
find_package(Threads REQUIRED)
target_link_libraries(velmora_platform PUBLIC Threads::Threads)

target_sources(velmora_platform_fake PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FakeAudioInput.h
  ${CMAKE_CURRENT_LIST_DIR}/FakeAudioInput.cpp)
