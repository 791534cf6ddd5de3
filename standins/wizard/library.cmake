# The stand-in for the simulator's Variable Definition Wizard: an in-process
# COM server DLL (velwizard.dll) that tests register by the wizard's ProgID
# and probe through the exports declared in wizard/wizard_probe.h. Linking
# standin_wizard links its import library.
add_library(standin_wizard SHARED
    ${CMAKE_CURRENT_LIST_DIR}/wizard_object.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wizard_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wizard_module.cpp
    ${CMAKE_CURRENT_LIST_DIR}/velwizard.rc
    ${CMAKE_CURRENT_LIST_DIR}/velwizard.def)
set_target_properties(standin_wizard PROPERTIES
    PREFIX ""
    OUTPUT_NAME velwizard
    ARCHIVE_OUTPUT_NAME standin_wizard)
target_compile_definitions(standin_wizard PRIVATE VX_STANDIN_WIZARD_BUILD)
target_include_directories(standin_wizard PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(standin_wizard PRIVATE standin_inproc)
