# ixo_add_test(<name> SOURCES <files...> [LIBS <targets...>] [GUI])
# One Qt Test program per unit. It links the layer that its folder sets in
# IXO_TEST_LAYER (ixo_app when none), so a test of a lower layer cannot lean
# on the layers above it. GUI tests link the widget layer and run on the
# offscreen platform so they need no display.
function(ixo_add_test name)
    cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
    if(NOT IXO_TEST_LAYER)
        set(IXO_TEST_LAYER ixo_app)
    endif()
    if(T_GUI)
        set(IXO_TEST_LAYER ixo_ui)
    endif()
    qt_add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ixo_settings ${IXO_TEST_LAYER} Qt6::Test ${T_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;IXO_TOOLS_DIR=${CMAKE_BINARY_DIR}/tools;IXO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        TIMEOUT 120)
endfunction()
