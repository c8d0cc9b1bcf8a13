# Tests of clusreport: the markup writer, the charts' geometry, the profile record's reader, and
# the demo run's page in a real browser.
korvan_test(svg_writer_test svg_writer_test.cpp)
target_link_libraries(svg_writer_test PRIVATE korvan_report)
korvan_test(report_charts_test report_charts_test.cpp)
target_link_libraries(report_charts_test PRIVATE korvan_report)
korvan_test(profile_record_test profile_record_test.cpp)
target_link_libraries(profile_record_test PRIVATE korvan_analysis)
