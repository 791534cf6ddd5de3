# These tests run in the double-byte ANSI code page 932 (Japanese). Wine takes
# the system locale, and with it the ANSI code page, from LC_CTYPE; the user
# locale (LC_MESSAGES) stays as it is, so the prefix's settings do not change.
# The locale is built into the build tree: no system locale needs installing.
find_program(VX_LOCALEDEF localedef REQUIRED)
set(VX_LOCALE_DIR ${CMAKE_BINARY_DIR}/locale)
add_custom_command(OUTPUT ${VX_LOCALE_DIR}/ja_JP.UTF-8/LC_CTYPE
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VX_LOCALE_DIR}
    COMMAND ${VX_LOCALEDEF} -i ja_JP -f UTF-8 ${VX_LOCALE_DIR}/ja_JP.UTF-8
    VERBATIM)
add_custom_target(vx_locale_ja_jp DEPENDS ${VX_LOCALE_DIR}/ja_JP.UTF-8/LC_CTYPE)
add_dependencies(${VX_TEST_TARGET} vx_locale_ja_jp uitextres)
set_property(TEST ${VX_TEST_NAME} APPEND PROPERTY ENVIRONMENT
    "LOCPATH=${VX_LOCALE_DIR}" "LC_ALL=" "LC_CTYPE=ja_JP.UTF-8")
# The install paths and the text library are found through the registry.
set_tests_properties(${VX_TEST_NAME} PROPERTIES RESOURCE_LOCK registry)
