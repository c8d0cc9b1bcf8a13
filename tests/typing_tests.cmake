# The typing tool: the discriminant and the stepwise selection in memory.
korvan_test(typing_rule_test typing_rule_test.cpp)
target_link_libraries(typing_rule_test PRIVATE korvan_statistics)
# clustype from its command line and from key T of clustab's table, and its record.
korvan_test(clustype_test clustype_test.cpp ${PROJECT_SOURCE_DIR}/analysis/clustype_command_line.cpp)
target_link_libraries(clustype_test PRIVATE korvan_analysis_screens korvan_cli)
# The workbook's formulas computed by LibreOffice against clustype's own rule.
add_executable(typing_workbook_check typing_workbook_check.cpp)
target_link_libraries(typing_workbook_check PRIVATE korvan_analysis korvan_batch_writer GTest::gtest)
target_include_directories(typing_workbook_check PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_test(NAME typing_workbook_calc
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/typing_workbook_calc.sh $<TARGET_FILE:typing_workbook_check>)
set_tests_properties(typing_workbook_calc PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
