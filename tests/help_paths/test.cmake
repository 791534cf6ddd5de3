# Writes HKLM and HKCU keys and the common application data folder.
set_tests_properties(${VX_TEST_NAME} PROPERTIES RESOURCE_LOCK registry)
