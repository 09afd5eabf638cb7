# Precompiled Qt and JSON headers. Most of a file's compile time went to
# reading the same Qt and nlohmann headers again; each set below is compiled
# once, by a small object library of its own, and every target of its kind
# reuses it with a line beside its definition:
#   target_precompile_headers(<target> REUSE_FROM ixo_pch_core)
# GCC and Clang use a precompiled header only where the target agrees with
# it on the macros its headers test: QT_GUI_LIB and QT_WIDGETS_LIB in Qt
# Widgets' headers. So a target takes the set of its kind:
#   ixo_pch_core     Qt Core and nlohmann::json: the layers below the
#                    screen, the command line, the tools and the benchmarks
#   ixo_pch_widgets  core and Qt Widgets: the screen and what links it
# The test programs take sets of their own, made with their compile settings
# (cmake/IxoTest.cmake). A target whose kind is wrong still builds: the
# compiler warns (-Winvalid-pch) and reads the headers again.
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them, to check that
# every file includes what it uses.

set(IXO_PCH_CORE
    <QByteArray> <QCoreApplication> <QDir> <QFile> <QList> <QObject> <QPointer>
    <QProcess> <QString> <QStringList> <QTimer>
    <nlohmann/json.hpp>)
set(IXO_PCH_WIDGETS
    <QApplication> <QHBoxLayout> <QLabel> <QPainter> <QPushButton> <QToolButton>
    <QVBoxLayout> <QWidget>)

# ixo_add_pch_host(<name> HEADERS <headers...> LIBS <libraries...>): the
# object library that makes a set. It is built only as the first user's
# dependency.
function(ixo_add_pch_host name)
    cmake_parse_arguments(P "" "" "HEADERS;LIBS" ${ARGN})
    set(source ${CMAKE_BINARY_DIR}/ixo_pch.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// The object the precompiled headers are made for.\n")
    add_library(${name} OBJECT EXCLUDE_FROM_ALL ${source})
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_link_libraries(${name} PRIVATE ixo_settings ${P_LIBS})
    target_precompile_headers(${name} PRIVATE ${P_HEADERS})
endfunction()

ixo_add_pch_host(ixo_pch_core HEADERS ${IXO_PCH_CORE}
    LIBS Qt6::Core nlohmann_json::nlohmann_json)
ixo_add_pch_host(ixo_pch_widgets HEADERS ${IXO_PCH_CORE} ${IXO_PCH_WIDGETS}
    LIBS Qt6::Core nlohmann_json::nlohmann_json Qt6::Widgets)
