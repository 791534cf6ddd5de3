# ---- the stand-in kit -------------------------------------------------------
# standin_kit: the IUnknown, census and fault table that every stand-in and
# every fake of the tests is built on (kit.h: com_object.h, census.h,
# fault_table.h, and live_list.h behind them). A static library with no part of the add-in in it, so that
# each server DLL links its own copy (and has its own census) and a fault of
# the add-in's helpers cannot hide behind the same fault here.
add_library(standin_kit STATIC
    ${CMAKE_CURRENT_LIST_DIR}/com_object.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fault_table.cpp)
target_include_directories(standin_kit PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(standin_kit PUBLIC ole32 oleaut32 uuid)
