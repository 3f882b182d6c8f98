# The Windows build, cross-compiled with mingw-w64: its tests and programs run under wine, through
# a small script that gives each the build's own wine prefix and the path to Qt's DLLs.
# The program's icon and version resource.
enable_language(RC)
if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()
find_program(QUILLORY_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(QUILLORY_WINE NAMES wine64)
if(NOT QUILLORY_WINE)
  message(FATAL_ERROR "wine64 is needed to run the Windows tests (scripts/bootstrap windows)")
endif()
set(QUILLORY_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH
    "The wine prefix the Windows tests run in")
# Qt's DLLs and the compiler's runtime DLLs are in the Qt folder's bin/.
get_filename_component(QUILLORY_QT_BIN "${Qt6_DIR}/../../../bin" ABSOLUTE)
set(QUILLORY_WINEPATH "Z:${QUILLORY_QT_BIN}")
string(REPLACE "/" "\\" QUILLORY_WINEPATH "${QUILLORY_WINEPATH}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/WineRun.in ${CMAKE_BINARY_DIR}/wine-run
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
# Qt Test's plain text goes to the debugger, not to standard output, when no console window shows
# it (as under wine): the tests write TAP to standard output instead.
set(qt_test_args -tap)
