# The text library's folder comes from the registry, and the tests plant
# copies of the stand-in library where a bad value would find them.
add_dependencies(${VX_TEST_TARGET} uitextres)
set_tests_properties(${VX_TEST_NAME} PROPERTIES RESOURCE_LOCK registry)
