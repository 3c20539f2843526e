# The programs: velmora itself, the screenshot entry (the same window, saved
# as a PNG once painted) and the start-up benchmark's probe.
foreach(app velmora velmora_screenshot velmora_start_probe)
  if(app STREQUAL "velmora")
    set(_entry main.cpp)
  elseif(app STREQUAL "velmora_screenshot")
    set(_entry screenshot_main.cpp)
  else()
    set(_entry start_probe_main.cpp)
  endif()
  add_executable(${app} ${CMAKE_CURRENT_SOURCE_DIR}/${_entry})
  target_link_libraries(${app} PRIVATE velmora_ui)
endforeach()
