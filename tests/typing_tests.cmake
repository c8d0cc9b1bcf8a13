# The typing tool: the discriminant and the stepwise selection in memory.
korvan_test(typing_rule_test typing_rule_test.cpp)
target_link_libraries(typing_rule_test PRIVATE korvan_statistics)
