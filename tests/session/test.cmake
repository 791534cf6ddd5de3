# The sessions run the Excel host and the simulator as programs of the build,
# with the add-in, the null add-in and the simulator's installation registered
# in the test prefix.
add_dependencies(${VX_TEST_TARGET} VuriRirivIriZaZUD excelhost simulator siminstall nulladdin uitextres)
set_tests_properties(${VX_TEST_NAME} PROPERTIES RESOURCE_LOCK registry TIMEOUT 600)
# The sessions that drive the add-in's ribbon (the typical and the realistic
# one among them) are a test of their own,
# reported as skipped while the add-in lacks what they need (its ribbon
# document, the wizard component).
set(VX_RIBBON_SESSIONS "TypicalSession.*:RealisticSession.*:RibbonSession.*")
# The simulator dying at several steps of its own, each followed by a new
# simulator, is a test of its own too.
set(VX_DEATH_SESSIONS "*SimulatorDeath.*")
set_property(TEST ${VX_TEST_NAME} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${VX_RIBBON_SESSIONS}:${VX_DEATH_SESSIONS}")
add_test(NAME ${VX_TEST_NAME}_ribbon COMMAND ${VX_TEST_TARGET} --gtest_filter=${VX_RIBBON_SESSIONS})
set_tests_properties(${VX_TEST_NAME}_ribbon PROPERTIES
    ENVIRONMENT "WINEPREFIX=${VX_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml="
    RESOURCE_LOCK registry TIMEOUT 600
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME ${VX_TEST_NAME}_deaths COMMAND ${VX_TEST_TARGET} --gtest_filter=${VX_DEATH_SESSIONS})
set_tests_properties(${VX_TEST_NAME}_deaths PROPERTIES
    ENVIRONMENT "WINEPREFIX=${VX_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml="
    RESOURCE_LOCK registry TIMEOUT 600)
