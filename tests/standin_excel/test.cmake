# The stand-in itself is under test.
target_link_libraries(${VX_TEST_TARGET} PRIVATE standin_excel)
