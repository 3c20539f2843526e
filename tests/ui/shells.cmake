# The interface library links and its classes construct.
velmora_ui_test(NAME ui_library_test SOURCES UiLibraryTest.cpp)
