velmora_test(NAME platform_midi_port_name_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/MidiPortNameTest.cpp
  LIBS velmora_platform)
velmora_test(NAME platform_alsa_quiet_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/AlsaQuietTest.cpp
  LIBS velmora_platform Qt5::Core)
velmora_test(NAME platform_midi_delivery_test TSAN SOURCES ${CMAKE_CURRENT_LIST_DIR}/MidiDeliveryQueueTest.cpp
  LIBS velmora_platform)
