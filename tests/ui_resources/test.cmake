# The text library tests point the registry at the stand-in libraries.
add_dependencies(${VX_TEST_TARGET} uitextres uitextres_noinstance uitextres_nostring)
set_tests_properties(${VX_TEST_NAME} PROPERTIES RESOURCE_LOCK registry)
