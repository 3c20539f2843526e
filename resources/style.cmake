# The built-in dark style sheet of the window and its dialogs.
velmora_add_resource(NAME orangestyle PREFIX /orangestyle BASE ${CMAKE_CURRENT_SOURCE_DIR}/style
  FILES ${CMAKE_CURRENT_SOURCE_DIR}/style/darkorange-apple2ipad2.qss)
