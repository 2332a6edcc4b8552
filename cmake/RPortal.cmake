# Shared compile settings for every target of the project.
add_library(rp_common INTERFACE)
target_compile_definitions(rp_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_USE_QSTRINGBUILDER)
target_compile_options(rp_common INTERFACE -Wall -Wextra -Wno-unused-parameter
    -Wnon-virtual-dtor -Woverloaded-virtual)
# The build that test.sh makes treats warnings as errors, so none creeps in.
option(RP_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" ON)
if(RP_WARNINGS_AS_ERRORS)
    target_compile_options(rp_common INTERFACE -Werror)
endif()
target_include_directories(rp_common INTERFACE ${CMAKE_SOURCE_DIR})
# The libFuzzer targets instead of their corpus replays (clang only;
# tests/fuzz/run.sh makes such a build in build-fuzz/).
option(RP_FUZZ "Build the libFuzzer targets of tests/fuzz" OFF)

# rp_add_library(name SOURCES ... LIBS ...)
function(rp_add_library name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${A_SOURCES})
    target_link_libraries(${name} PUBLIC rp_common ${A_LIBS})
endfunction()

# rp_add_test(name SOURCES ... LIBS ... [GUI] [SERVERS])
#   GUI      runs with the offscreen platform plugin
#   SERVERS  needs the private database and FTP test servers of the run
function(rp_add_test name)
    cmake_parse_arguments(A "GUI;SERVERS" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE rp_common Qt6::Test ${A_LIBS})
    target_compile_definitions(${name} PRIVATE RP_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    set(env "LC_ALL=uk_UA.UTF-8" "LANG=uk_UA.UTF-8" "QT_QPA_PLATFORM=offscreen")
    if(A_SERVERS)
        list(APPEND env "RPORTAL_SERVER_HOST=${RP_TEST_HOST}" "RPORTAL_INTERNAL_HOST=${RP_TEST_HOST}"
                        "RPORTAL_TEST_STATE=${RP_TEST_STATE}")
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED servers RESOURCE_LOCK servers)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
endfunction()

# rp_add_bench(name SOURCES ... LIBS ...)
function(rp_add_bench name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE rp_common benchmark::benchmark ${A_LIBS})
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt, so a
# new test suite, tool or benchmark needs no line elsewhere.
function(rp_add_subfolders)
    cmake_parse_arguments(A "" "" "EXCEPT" ${ARGN})
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        if(NOT child IN_LIST A_EXCEPT AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
