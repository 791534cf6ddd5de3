target_link_libraries(${VX_TEST_TARGET} PRIVATE standin_excel standin_simnode standin_wizard standin_helplauncher)
# Block attachment reads the simulator's registry values, the texts come from
# the stand-in text library that the registry points at, and the wizard and
# help launcher stand-ins register their classes for the tests that use them.
set_tests_properties(${VX_TEST_NAME} PROPERTIES RESOURCE_LOCK registry)
add_dependencies(${VX_TEST_TARGET} uitextres)
