# ixo_add_test(<name> SOURCES <files...> [LIBS <targets...>] [GUI] [UMOCKDEV])
# One Qt Test program per unit. It links the layer that its folder sets in
# IXO_TEST_LAYER (ixo_app when none), so a test of a lower layer cannot lean
# on the layers above it. GUI tests link the widget layer and run on the
# offscreen platform so they need no display. UMOCKDEV tests run under
# umockdev-wrapper and link libumockdev, to plug described devices.
function(ixo_add_test name)
    cmake_parse_arguments(T "GUI;UMOCKDEV" "" "SOURCES;LIBS" ${ARGN})
    if(NOT IXO_TEST_LAYER)
        set(IXO_TEST_LAYER ixo_app)
    endif()
    if(T_GUI)
        set(IXO_TEST_LAYER ixo_ui)
    endif()
    qt_add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ixo_settings ${IXO_TEST_LAYER} Qt6::Test ${T_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    if(T_UMOCKDEV)
        target_link_libraries(${name} PRIVATE PkgConfig::UMOCKDEV)
        target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
        target_compile_definitions(${name} PRIVATE IXO_MOCK_DEVICES_DIR="${CMAKE_SOURCE_DIR}/tests/link/data")
        add_test(NAME ${name} COMMAND ${IXO_UMOCKDEV_WRAPPER} $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;IXO_TOOLS_DIR=${CMAKE_BINARY_DIR}/tools;IXO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        TIMEOUT 120)
endfunction()

# Devices described by their sysfs and udev data (Debian's umockdev).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(UMOCKDEV REQUIRED IMPORTED_TARGET GLOBAL umockdev-1.0)
    find_program(IXO_UMOCKDEV_WRAPPER umockdev-wrapper REQUIRED)
endif()
