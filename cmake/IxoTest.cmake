# ixo_add_test(<name> SOURCES <files...> [LIBS <targets...>] [GUI] [UMOCKDEV])
# One Qt Test program per unit. It links the layer that its folder sets in
# IXO_TEST_LAYER (ixo_app when none), so a test of a lower layer cannot lean
# on the layers above it. GUI tests link the widget layer and run on the
# offscreen platform so they need no display. UMOCKDEV tests run under
# umockdev-wrapper and link libumockdev, to plug described devices.
# Every test program links Qt Network: Qt Test's headers pull in its Qt
# Network helpers where QT_NETWORK_LIB is defined, so with it everywhere
# one precompiled Qt Test serves all the programs of a kind (GUI or not).
function(ixo_add_test name)
    cmake_parse_arguments(T "GUI;UMOCKDEV" "" "SOURCES;LIBS" ${ARGN})
    if(NOT IXO_TEST_LAYER)
        set(IXO_TEST_LAYER ixo_app)
    endif()
    if(T_GUI)
        set(IXO_TEST_LAYER ixo_ui)
    endif()
    qt_add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ixo_settings ${IXO_TEST_LAYER} Qt6::Test Qt6::Network ${T_LIBS})
    ixo_test_program_settings(${name})
    if(T_GUI)
        target_precompile_headers(${name} REUSE_FROM ixo_pch_test_widgets)
    else()
        target_precompile_headers(${name} REUSE_FROM ixo_pch_test)
    endif()
    # Its moc output is part of its source file: the generated file that
    # would gather the others is empty and needs no precompiled header.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
        TARGET_DIRECTORY ${name} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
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

# ixo_test_program_settings(<target>): how a test program's own code
# compiles, and the precompiled header made for test programs with it.
# Unoptimised: what the tests exercise is in the layer libraries, built as
# the build type says, and a test's own file compiles in two thirds of
# the time.
# Qt Test's folder macros are made the same for every test program (the
# folder the programs are in, no source folder: no test looks up data
# files through Qt Test), so one precompiled Qt Test serves them all.
function(ixo_test_program_settings target)
    set_target_properties(${target} PROPERTIES QT_TESTCASE_BUILDDIR ${CMAKE_BINARY_DIR}/tests)
    if(CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
        target_compile_options(${target} PRIVATE /Od /UQT_TESTCASE_SOURCEDIR)
    else()
        target_compile_options(${target} PRIVATE -O0 -UQT_TESTCASE_SOURCEDIR)
    endif()
endfunction()

# The precompiled headers of the test programs: the sets of
# cmake/IxoPrecompiledHeaders.cmake, Qt Test and Qt Network, made with the
# test programs' settings.
set(IXO_PCH_TEST <QSignalSpy> <QTemporaryDir> <QTest>)
ixo_add_pch_host(ixo_pch_test HEADERS ${IXO_PCH_CORE} ${IXO_PCH_TEST}
    LIBS Qt6::Core nlohmann_json::nlohmann_json Qt6::Test Qt6::Network)
ixo_add_pch_host(ixo_pch_test_widgets HEADERS ${IXO_PCH_CORE} ${IXO_PCH_WIDGETS} ${IXO_PCH_TEST}
    LIBS Qt6::Core nlohmann_json::nlohmann_json Qt6::Widgets Qt6::Test Qt6::Network)
ixo_test_program_settings(ixo_pch_test)
ixo_test_program_settings(ixo_pch_test_widgets)

# Devices described by their sysfs and udev data (Debian's umockdev).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(UMOCKDEV REQUIRED IMPORTED_TARGET GLOBAL umockdev-1.0)
    find_program(IXO_UMOCKDEV_WRAPPER umockdev-wrapper REQUIRED)
endif()
