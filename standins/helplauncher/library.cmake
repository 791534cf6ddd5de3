# The stand-in for the help launcher THtmlHelpLauncher: an in-process COM
# server DLL (htmlhelplauncher.dll) that tests register by the launcher's
# ProgID and probe through the exports declared in helplauncher/help_probe.h.
# Linking standin_helplauncher links its import library.
add_library(standin_helplauncher SHARED
    ${CMAKE_CURRENT_LIST_DIR}/help_launcher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/help_module.cpp
    ${CMAKE_CURRENT_LIST_DIR}/htmlhelplauncher.def)
set_target_properties(standin_helplauncher PROPERTIES
    PREFIX ""
    OUTPUT_NAME htmlhelplauncher
    ARCHIVE_OUTPUT_NAME standin_helplauncher)
target_compile_definitions(standin_helplauncher PRIVATE VX_STANDIN_HELP_BUILD)
target_include_directories(standin_helplauncher PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(standin_helplauncher PRIVATE standin_inproc)
