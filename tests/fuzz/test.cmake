# The boundary fuzzer drives the add-in on the stand-ins; it registers the
# simulator's node type library and the wizard and help launcher stand-ins,
# and points the registry at the stand-in text library. Its own small type
# library serves the probe of Wine's ITypeInfo::Invoke.
target_link_libraries(${VX_TEST_TARGET} PRIVATE standin_excel standin_simnode standin_wizard standin_helplauncher)
add_dependencies(${VX_TEST_TARGET} VuriRirivIriZaZUD uitextres)
set_tests_properties(${VX_TEST_NAME} PROPERTIES RESOURCE_LOCK registry)

vx_add_idl(VX_INVOKE_PROBE ${CMAKE_CURRENT_LIST_DIR}/invoke_probe.idl invoke_probe)
set(VX_INVOKE_PROBE_TLB_BESIDE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/invoke_probe.tlb)
add_custom_command(OUTPUT ${VX_INVOKE_PROBE_TLB_BESIDE}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VX_INVOKE_PROBE_TLB} ${VX_INVOKE_PROBE_TLB_BESIDE}
    DEPENDS ${VX_INVOKE_PROBE_TLB}
    VERBATIM)
add_custom_target(invoke_probe_library DEPENDS ${VX_INVOKE_PROBE_HEADER} ${VX_INVOKE_PROBE_TLB_BESIDE})
add_dependencies(${VX_TEST_TARGET} invoke_probe_library)
target_sources(${VX_TEST_TARGET} PRIVATE ${VX_INVOKE_PROBE_IID_SOURCE})
