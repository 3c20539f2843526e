velmora_test(NAME platform_midi_port_name_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/MidiPortNameTest.cpp
  LIBS velmora_platform)
velmora_test(NAME platform_alsa_quiet_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/AlsaQuietTest.cpp
  LIBS velmora_platform Qt5::Core)
velmora_test(NAME platform_midi_delivery_test TSAN SOURCES ${CMAKE_CURRENT_LIST_DIR}/MidiDeliveryQueueTest.cpp
  LIBS velmora_platform)
# The shared JACK client against a JACK server the test starts itself. Not
# in the race detector's stage: the clients hand port buffers to each other
# through libjack's semaphores, which it cannot see, so every buffer a client
# reads counts as a race with the client that wrote it.
pkg_check_modules(PLATFORM_TEST_JACK REQUIRED IMPORTED_TARGET jack)
velmora_test(NAME platform_jack_client_test LABELS jack TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JackClientTest.cpp
  LIBS velmora_platform PkgConfig::PLATFORM_TEST_JACK Qt5::Core)
