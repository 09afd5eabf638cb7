# Precompiled Qt and JSON headers. Most of a file's compile time went to
# reading the same Qt and nlohmann headers again; each set below is compiled
# once and reused by every target of its kind (REUSE_FROM). GCC and Clang
# use a precompiled header only where the target agrees with it on the
# macros its headers test: QT_GUI_LIB and QT_WIDGETS_LIB in Qt Widgets'
# headers. So a target gets the set of its kind:
#   core     Qt Core and nlohmann::json: the layers below the screen, the
#            command line, the tools and the benchmarks
#   widgets  core and Qt Widgets: the screen and the programs on it
# The test programs (ixo_add_test) get the same sets plus Qt Test, made
# with their own compile settings (ixo_test_program_settings). Qt Test's
# headers pull in its Qt Network helpers where QT_NETWORK_LIB is defined,
# so a test's set also follows whether it links Qt Network:
#   test_core, test_network, test_widgets_network
# ixo_precompile_headers(), called once all targets exist, gives each C++
# target of the project its set, one added later too. Build with
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON to check that every file includes
# what it uses.

set(IXO_PCH_CORE
    <QByteArray> <QCoreApplication> <QDir> <QFile> <QList> <QObject> <QPointer>
    <QProcess> <QString> <QStringList> <QTimer>
    <nlohmann/json.hpp>)
set(IXO_PCH_WIDGETS
    <QApplication> <QHBoxLayout> <QLabel> <QPainter> <QPushButton> <QToolButton>
    <QVBoxLayout> <QWidget>)
set(IXO_PCH_TEST <QSignalSpy> <QTemporaryDir> <QTest>)

# ixo_pch_host(<kind> <result>): the target that makes the set of <kind>
# (made on first use).
function(ixo_pch_host kind result)
    set(host ixo_pch_${kind})
    if(NOT TARGET ${host})
        set(source ${CMAKE_BINARY_DIR}/ixo_pch.cpp)
        file(CONFIGURE OUTPUT ${source} CONTENT "// The object the precompiled headers are made for.\n")
        add_library(${host} OBJECT EXCLUDE_FROM_ALL ${source})
        set_target_properties(${host} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        set(libraries ixo_settings Qt6::Core nlohmann_json::nlohmann_json)
        set(headers ${IXO_PCH_CORE})
        if(kind MATCHES "widgets")
            list(APPEND libraries Qt6::Widgets)
            list(APPEND headers ${IXO_PCH_WIDGETS})
        endif()
        if(kind MATCHES "network")
            list(APPEND libraries Qt6::Network)
        endif()
        if(kind MATCHES "^test_")
            list(APPEND libraries Qt6::Test)
            list(APPEND headers ${IXO_PCH_TEST})
            ixo_test_program_settings(${host})
        endif()
        target_link_libraries(${host} PRIVATE ${libraries})
        target_precompile_headers(${host} PRIVATE ${headers})
    endif()
    set(${result} ${host} PARENT_SCOPE)
endfunction()

# ixo_pch_links(<target> <module> <result> [<property>]): whether <target>
# compiles with the Qt module's usage requirements: links it itself
# (LINK_LIBRARIES) or through the public links (INTERFACE_LINK_LIBRARIES)
# of the project's libraries it links.
function(ixo_pch_links target module result)
    set(property LINK_LIBRARIES)
    if(ARGC GREATER 3)
        set(property ${ARGV3})
    endif()
    set(found FALSE)
    get_target_property(libraries ${target} ${property})
    if(NOT libraries)
        set(libraries)
    endif()
    foreach(library IN LISTS libraries)
        if(library STREQUAL module)
            set(found TRUE)
            break()
        endif()
        if(TARGET ${library} AND NOT library MATCHES "::")
            ixo_pch_links(${library} ${module} found INTERFACE_LINK_LIBRARIES)
            if(found)
                break()
            endif()
        endif()
    endforeach()
    set(${result} ${found} PARENT_SCOPE)
endfunction()

# The project's C++ targets under <dir>, its subfolders included.
function(ixo_pch_targets dir result)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        ixo_pch_targets(${subdir} inner)
        list(APPEND targets ${inner})
    endforeach()
    set(${result} ${targets} PARENT_SCOPE)
endfunction()

function(ixo_precompile_headers)
    ixo_pch_targets(${CMAKE_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        # Qt's compiled resources (one generated file of data) gain nothing.
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$"
           OR target MATCHES "^ixo_pch_" OR target MATCHES "_resources_[0-9]+$")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.cpp$")
        if(NOT sources)
            continue()
        endif()
        ixo_pch_links(${target} Qt6::Widgets widgets)
        get_target_property(test_program ${target} IXO_TEST_PROGRAM)
        if(test_program)
            ixo_pch_links(${target} Qt6::Network network)
            set(kind test)
            if(widgets)
                string(APPEND kind _widgets)
            elseif(NOT network)
                string(APPEND kind _core)
            endif()
            if(network)
                string(APPEND kind _network)
            endif()
        elseif(widgets)
            set(kind widgets)
        else()
            set(kind core)
        endif()
        ixo_pch_host(${kind} host)
        target_precompile_headers(${target} REUSE_FROM ${host})
    endforeach()
endfunction()
