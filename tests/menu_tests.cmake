korvan_test(menu_test menu_test.cpp)
target_link_libraries(menu_test PRIVATE korvan_menu)
korvan_test(field_editors_test field_editors_test.cpp)

# The launcher from the outside: its dispatch with stand-in programs, then the real menu and
# engine in a terminal under tmux.
add_test(NAME launcher_tmux COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/launcher_tmux.sh
  ${CMAKE_BINARY_DIR}/bin/korvan)
set_tests_properties(launcher_tmux PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
