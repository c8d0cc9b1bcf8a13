# The control values editor, clusctl: its screens in a library for the tests, and the program.
add_library(korvan_control_editor
  ${CMAKE_CURRENT_LIST_DIR}/control_editor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_editor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/editor_saves.cpp
  ${CMAKE_CURRENT_LIST_DIR}/color_chooser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_screens.cpp
)
target_link_libraries(korvan_control_editor PUBLIC korvan_console korvan_formats)

add_executable(clusctl ${CMAKE_CURRENT_LIST_DIR}/clusctl_main.cpp)
target_link_libraries(clusctl PRIVATE korvan_control_editor)
install(TARGETS clusctl RUNTIME DESTINATION bin)
