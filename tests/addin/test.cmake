target_link_libraries(${VX_TEST_TARGET} PRIVATE standin_excel standin_simnode)
# Block attachment reads the simulator's registry values.
set_tests_properties(${VX_TEST_NAME} PROPERTIES RESOURCE_LOCK registry)

# The ribbon document against Office's 2006 custom UI schema. The schema is
# not part of the repository: it is read from the shared schemas folder beside
# the checkout, or from where VX_RIBBON_SCHEMA points. Without it the test
# reports itself skipped (exit code 77), and says why.
add_executable(ribbon_dump ${CMAKE_CURRENT_LIST_DIR}/schema/ribbon_dump.cpp)
target_include_directories(ribbon_dump PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_options(ribbon_dump PRIVATE -municode)
set(VX_RIBBON_SCHEMA ${CMAKE_SOURCE_DIR}/../shared/schemas/customUI.xmllint.xsd
    CACHE FILEPATH "Office's 2006 custom UI schema, in the form that xmllint reads")
if(NOT EXISTS ${VX_RIBBON_SCHEMA})
    message(NOTICE "ribbon_schema will be skipped: Office's custom UI schema is not at ${VX_RIBBON_SCHEMA}")
endif()
add_test(NAME ribbon_schema
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/schema/validate.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
            $<TARGET_FILE:ribbon_dump> ${VX_RIBBON_SCHEMA} ${CMAKE_BINARY_DIR}/ribbon.xml)
set_tests_properties(ribbon_schema PROPERTIES
    ENVIRONMENT "WINEPREFIX=${VX_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml="
    SKIP_RETURN_CODE 77)
