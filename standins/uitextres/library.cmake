# The simulator's text library "uitextres.dll", two broken copies of it for
# the tests, each lacking one entry point, and one with gaps (missing and
# empty texts). All are named uitextres.dll, as the add-in looks for that name
# in the folder that the registry gives: the working one lands in bin/, the
# others in bin/uitextres_noinstance/, bin/uitextres_nostring/ and
# bin/uitextres_gaps/.
set(VX_UITEXTRES_DIR ${CMAKE_CURRENT_LIST_DIR})

function(vx_add_uitextres target def_file output_dir)
    add_library(${target} SHARED ${VX_UITEXTRES_DIR}/uitextres.cpp ${VX_UITEXTRES_DIR}/${def_file})
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        OUTPUT_NAME uitextres
        ARCHIVE_OUTPUT_NAME ${target}
        RUNTIME_OUTPUT_DIRECTORY ${output_dir})
    # The entry-point shapes and text numbers come from the add-in's header.
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${GENERATED_DIR})
    add_dependencies(${target} type_libraries)
endfunction()

vx_add_uitextres(uitextres uitextres.def ${CMAKE_BINARY_DIR}/bin)
vx_add_uitextres(uitextres_noinstance uitextres_noinstance.def ${CMAKE_BINARY_DIR}/bin/uitextres_noinstance)
vx_add_uitextres(uitextres_nostring uitextres_nostring.def ${CMAKE_BINARY_DIR}/bin/uitextres_nostring)
vx_add_uitextres(uitextres_gaps uitextres.def ${CMAKE_BINARY_DIR}/bin/uitextres_gaps)
target_compile_definitions(uitextres_gaps PRIVATE VX_UITEXTRES_GAPS)
