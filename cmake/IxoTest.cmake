# ixo_add_test(<name> SOURCES <files...> [LIBS <targets...>] [GUI])
# One Qt Test program per unit. GUI tests link the widget library and run
# on the offscreen platform so they need no display.
function(ixo_add_test name)
    cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
    qt_add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ixo_settings ixocore Qt6::Test ${T_LIBS})
    if(T_GUI)
        target_link_libraries(${name} PRIVATE ixoui)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;IXO_TOOLS_DIR=${CMAKE_BINARY_DIR}/tools;IXO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        TIMEOUT 120)
endfunction()
