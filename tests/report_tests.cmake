# Tests of clusreport: the markup writer, the charts' geometry, the profile record's reader, and
# the demo run's page in a real browser.
korvan_test(svg_writer_test svg_writer_test.cpp)
target_link_libraries(svg_writer_test PRIVATE korvan_report)
korvan_test(report_charts_test report_charts_test.cpp)
target_link_libraries(report_charts_test PRIVATE korvan_report)
korvan_test(profile_record_test profile_record_test.cpp)
target_link_libraries(profile_record_test PRIVATE korvan_analysis)
add_test(NAME report_browser COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/report_browser.sh ${CMAKE_BINARY_DIR}/bin
  ${PROJECT_SOURCE_DIR}/tools/demo/survey.csv)
set_tests_properties(report_browser PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
korvan_test(report_page_test report_page_test.cpp)
target_link_libraries(report_page_test PRIVATE korvan_report)
# A profile made before the last batch is refused by the report, through the launcher in tmux.
add_test(NAME stale_profile_tmux COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/stale_profile_tmux.sh ${CMAKE_BINARY_DIR}/bin
  ${PROJECT_SOURCE_DIR}/tools/demo/survey.csv)
set_tests_properties(stale_profile_tmux PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240)
korvan_test(question_texts_test question_texts_test.cpp)
target_link_libraries(question_texts_test PRIVATE korvan_results)
