# The simulator's text library "uitextres.dll", two broken copies of it for
# the tests, each lacking one entry point, and one with gaps (missing and
# empty texts). All are named uitextres.dll, as the add-in looks for that name
# in the folder that the registry gives: the working one lands in
# bin/uitextres/, the others in bin/uitextres_noinstance/,
# bin/uitextres_nostring/ and bin/uitextres_gaps/.
#
# Each needs uitextres_strings.dll, which holds the texts, from its own
# folder; none lies beside the test executables, so that a library loads only
# when its folder is searched for its dependencies.
set(VX_UITEXTRES_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(uitextres_strings SHARED ${VX_UITEXTRES_DIR}/uitextres_strings.cpp
                                     ${VX_UITEXTRES_DIR}/uitextres_strings.def)
set_target_properties(uitextres_strings PROPERTIES
    PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/uitextres)
target_compile_definitions(uitextres_strings PRIVATE VX_BUILDING_UITEXTRES_STRINGS)
target_include_directories(uitextres_strings PRIVATE ${CMAKE_SOURCE_DIR}/src ${GENERATED_DIR})
add_dependencies(uitextres_strings type_libraries)

function(vx_add_uitextres target def_file output_dir)
    add_library(${target} SHARED ${VX_UITEXTRES_DIR}/uitextres.cpp ${VX_UITEXTRES_DIR}/${def_file})
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        OUTPUT_NAME uitextres
        ARCHIVE_OUTPUT_NAME ${target}
        RUNTIME_OUTPUT_DIRECTORY ${output_dir})
    # The entry-point shapes and text numbers come from the add-in's header;
    # the probe header reaches the stand-ins' common folder.
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${GENERATED_DIR} ${VX_UITEXTRES_DIR}/..)
    target_link_libraries(${target} PRIVATE uitextres_strings)
    add_dependencies(${target} type_libraries)
    if(NOT output_dir STREQUAL "${CMAKE_BINARY_DIR}/bin/uitextres")
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:uitextres_strings> ${output_dir}
            VERBATIM)
    endif()
endfunction()

vx_add_uitextres(uitextres uitextres.def ${CMAKE_BINARY_DIR}/bin/uitextres)
vx_add_uitextres(uitextres_noinstance uitextres_noinstance.def ${CMAKE_BINARY_DIR}/bin/uitextres_noinstance)
vx_add_uitextres(uitextres_nostring uitextres_nostring.def ${CMAKE_BINARY_DIR}/bin/uitextres_nostring)
vx_add_uitextres(uitextres_gaps uitextres.def ${CMAKE_BINARY_DIR}/bin/uitextres_gaps)
target_compile_definitions(uitextres_gaps PRIVATE VX_UITEXTRES_GAPS)
