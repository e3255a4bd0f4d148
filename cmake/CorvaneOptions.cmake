# Language level, warnings and Qt defines shared by every target.
add_library(corvane_options INTERFACE)
target_compile_features(corvane_options INTERFACE cxx_std_20)
target_compile_options(corvane_options INTERFACE -Wall -Wextra)

# Hardened as Debian builds its packages: fortified calls (they need optimisation), a
# strong stack protector, full RELRO and immediate binding; no compiler notes in the
# binaries.
target_compile_options(corvane_options INTERFACE -fstack-protector-strong -fno-ident
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
target_link_options(corvane_options INTERFACE -Wl,-z,relro -Wl,-z,now)

# Production code spells out every conversion from 8-bit text; tests keep literals short.
add_library(corvane_strict_strings INTERFACE)
target_compile_definitions(corvane_strict_strings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)

option(CORVANE_SANITIZE "Build with AddressSanitizer and UBSan" OFF)
if(CORVANE_SANITIZE)
    target_compile_options(corvane_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(corvane_options INTERFACE -fsanitize=address,undefined)
endif()

# corvane_layer_includes(TARGET FOLDER)
# Files include one another by their path from the source root ("engine/run/outputform.h"),
# but a library and what links it see only the library's own folder that way: its
# include folder is a view of the root that holds that one folder. So a file sees the
# folders of the libraries its own links to, and an include from a layer above its own
# does not compile.
function(corvane_layer_includes target folder)
    set(view "${CMAKE_BINARY_DIR}/include-views/${target}")
    get_filename_component(parent "${view}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${view}/${folder}" SYMBOLIC)
    target_include_directories(${target} PUBLIC "${view}")
endfunction()

# Where the program's files live beside the executable, in the build tree as after install.
set(CORVANE_RUNTIME_DIR "${CMAKE_BINARY_DIR}/bin")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CORVANE_RUNTIME_DIR}")

# add_corvane_test(name SOURCES ... LIBS ...)
function(add_corvane_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE corvane_options Qt6::Test ${ARG_LIBS})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8"
        TIMEOUT 900)
endfunction()
