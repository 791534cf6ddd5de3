# The wizard and help launcher stand-ins are COM servers that the tests
# register in the prefix's registry and create by their ProgIDs.
target_link_libraries(${VX_TEST_TARGET} PRIVATE standin_wizard standin_helplauncher)
set_tests_properties(${VX_TEST_NAME} PROPERTIES RESOURCE_LOCK registry)
