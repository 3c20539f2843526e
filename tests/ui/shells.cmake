# The interface library links and its classes construct.
velmora_test(NAME ui_library_test SOURCES UiLibraryTest.cpp LIBS velmora_ui velmora_platform_fake)
