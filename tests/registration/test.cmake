# The tests load the built DLL from the folder of the test executable and
# register the simulator's node type library from there, as its installer
# would. They write the registry of the test prefix.
add_dependencies(${VX_TEST_TARGET} VuriRirivIriZaZUD)
set_tests_properties(${VX_TEST_NAME} PROPERTIES RESOURCE_LOCK registry)
