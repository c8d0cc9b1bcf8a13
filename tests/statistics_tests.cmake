# Tests of the validity measures (statistics/), against plain computations written in the tests.
korvan_test(partition_agreement_test partition_agreement_test.cpp)
target_link_libraries(partition_agreement_test PRIVATE korvan_statistics)
korvan_test(cluster_validity_test cluster_validity_test.cpp)
target_link_libraries(cluster_validity_test PRIVATE korvan_statistics)
korvan_test(gap_statistic_test gap_statistic_test.cpp)
target_link_libraries(gap_statistic_test PRIVATE korvan_statistics)
