# Shared build settings and the helpers every module folder uses.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)
set(CMAKE_C_EXTENSIONS ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()
# Debian's mGBA is built with asserts on and some of its structs change size under NDEBUG,
# so no build of ours defines it.
foreach(config RELEASE RELWITHDEBINFO MINSIZEREL)
    string(REPLACE "-DNDEBUG" "" CMAKE_C_FLAGS_${config} "${CMAKE_C_FLAGS_${config}}")
    string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_${config} "${CMAKE_CXX_FLAGS_${config}}")
endforeach()

# Unity builds: a module's sources are compiled in batches, so the heavy headers they share (Qt, the
# standard library, GoogleTest) are parsed once per batch instead of once per file. Turn it off with
# -DCMAKE_UNITY_BUILD=OFF to check that every file includes what it uses.
if(NOT DEFINED CMAKE_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD ON)
endif()
# Batches of 64, tests' too: fewer batches compile the code their files share fewer times (under 2 GB each).
# Names at file scope must then differ across a module's files.
if(NOT DEFINED CACHE{CMAKE_UNITY_BUILD_BATCH_SIZE})
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 64)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

option(TELLURIM_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TELLURIM_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(TELLURIM_SANITIZE)
    # clang 14 cannot emit the fuzzers' coverage for coroutines together with UBSan's function-type check,
    # so that check stays off in every sanitized build: one set of checks whether fuzzing or not.
    # clang 14's runtime leaves stack-use-after-return detection off unless ASAN_OPTIONS turns it on, which
    # no script of ours does: its instrumentation would be a fortieth of the build for nothing.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined
        -fsanitize-address-use-after-return=never -fno-omit-frame-pointer)
    # The standard library's own precondition checks (an empty optional read, an index past a container's
    # end) stop the test where the fault is, not where the garbage it produced lands.
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
    add_link_options(-fsanitize=address,undefined)
    # Unoptimised test code leaves out UBSan's null, alignment and vptr checks: they instrument every
    # member access and virtual call, a fifth of the tests' build, while a null access still faults under
    # AddressSanitizer and x86 tolerates misalignment. Its memory accesses call AddressSanitizer's checks
    # instead of carrying them inline, which builds it in a seventh less time; the test code does little
    # work of its own. The code under test keeps every check, inline.
    set(TELLURIM_UNOPTIMISED_TEST_CHECKS -fno-sanitize=null,alignment,vptr
        -fsanitize-address-outline-instrumentation)
endif()

# lld links the large sanitized executables several times faster than the default linker.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    find_program(TELLURIM_LLD ld.lld)
    if(TELLURIM_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()
if(TELLURIM_FUZZ)
    # Coverage for the fuzzers reaches into the libraries they call, not just their own file; test
    # executables go without it (tellurim_library adds it).
    set(TELLURIM_FUZZ_COVERAGE -fsanitize=fuzzer-no-link)
endif()

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core DBus Network Multimedia Test)
find_package(QCoro6 0.8 REQUIRED COMPONENTS Core Network)
find_package(Qt6Keychain REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

# Warnings are errors in CI (tools/test asks for them) and by default with clang, the compiler CI uses;
# other compilers warn of other things from version to version, so there they stay warnings unless asked.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    option(TELLURIM_WERROR "Treat compiler warnings as errors" ON)
else()
    option(TELLURIM_WERROR "Treat compiler warnings as errors" OFF)
endif()
set(TELLURIM_WARNINGS -Wall -Wextra)
if(TELLURIM_WERROR)
    list(APPEND TELLURIM_WARNINGS -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC exempts types of the main source file from this warning, but a unity batch includes every
    # source, so a coroutine frame holding a file-local lambda is reported there and nowhere else.
    list(APPEND TELLURIM_WARNINGS -Wno-subobject-linkage)
endif()

# Applies the project's include root and warnings to one of our own targets.
function(tellurim_target_defaults target)
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_compile_options(${target} PRIVATE ${TELLURIM_WARNINGS})
endfunction()

# Sets `result` to what `target` links, directly or through the libraries it links: targets and other names.
function(tellurim_linked target result)
    set(pending ${target})
    set(seen)
    while(pending)
        list(POP_FRONT pending current)
        if(current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        if(TARGET ${current})
            get_target_property(links ${current} LINK_LIBRARIES)
            if(links)
                list(APPEND pending ${links})
            endif()
        endif()
    endwhile()
    list(REMOVE_ITEM seen ${target})
    set(${result} ${seen} PARENT_SCOPE)
endfunction()

# An unoptimised test executable defines its own copies of the inline functions and templates it shares with
# the optimised libraries (the standard library's, the JSON library's, ours), and the linker keeps the copy
# it meets first: the test's objects', so that the code under test ran unoptimised wherever it called one,
# two to three times slower under the sanitizers. Loading our libraries whole ahead of the test's objects
# makes their optimised copies the ones kept; the libraries built unoptimised (see
# tellurim_unoptimised_under_sanitizers) are loaded after the others for the same reason. Run once every
# target is defined (see tellurim_link_libraries_first_when_defined).
function(tellurim_link_libraries_first target)
    tellurim_linked(${target} linked)
    set(optimised)
    set(unoptimised)
    foreach(library IN LISTS linked)
        if(TARGET ${library})
            get_target_property(type ${library} TYPE)
            get_target_property(imported ${library} IMPORTED)
            if(type STREQUAL "STATIC_LIBRARY" AND NOT imported)
                get_target_property(unoptimisedLibrary ${library} TELLURIM_UNOPTIMISED)
                if(unoptimisedLibrary)
                    list(APPEND unoptimised "$<TARGET_FILE:${library}>")
                else()
                    list(APPEND optimised "$<TARGET_FILE:${library}>")
                endif()
            endif()
        endif()
    endforeach()
    set(files ${optimised} ${unoptimised})
    if(NOT files)
        return()
    endif()
    target_link_options(${target} PRIVATE "LINKER:--whole-archive" ${files} "LINKER:--no-whole-archive")
endfunction()

# tellurim_link_libraries_first once every target is defined, in the sanitized builds.
function(tellurim_link_libraries_first_when_defined target)
    if(TELLURIM_SANITIZE)
        # A deferred call reads its arguments when it runs: the name goes in as text.
        cmake_language(EVAL CODE
            "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL tellurim_link_libraries_first [[${target}]])")
    endif()
endfunction()

# tellurim_unoptimised_under_sanitizers(<target> [OPTIMISED <source> ...])
# Under the sanitizers, a library whose own code does almost none of the tests' work at run time (the app's
# views and models, the service clients, the coordinators: the Qt runtime, the emulator, the JSON library
# and our other libraries do that work) is built unoptimised, as the tests are: its sanitized batches build
# in two fifths of -O2's time. Its sources that work on every pixel of every frame stay optimised, outside
# the batches. The executables that link it keep the optimised libraries' copies of shared inline code
# (tellurim_link_libraries_first).
function(tellurim_unoptimised_under_sanitizers target)
    cmake_parse_arguments(ARG "" "" "OPTIMISED" ${ARGN})
    if(NOT TELLURIM_SANITIZE)
        return()
    endif()
    target_compile_options(${target} PRIVATE -O0)
    set_target_properties(${target} PROPERTIES TELLURIM_UNOPTIMISED ON)
    # A precompiled header is only taken at the optimisation it was built with.
    get_target_property(shared ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(shared)
        string(REPLACE "TellurimPrecompiled" "TellurimPrecompiledUnoptimised" shared "${shared}")
        set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${shared})
    endif()
    set_source_files_properties(${ARG_OPTIMISED} TARGET_DIRECTORY ${target} PROPERTIES
        COMPILE_OPTIONS -O2 SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# The headers our sources use most: the standard library's, and those of the heavy libraries every target
# that links the platform library takes through it (Qt Core, QCoro, and the JSON library with the
# declarations of its compiled copy).
set(TELLURIM_PRECOMPILED_STANDARD <algorithm> <array> <chrono> <cstdint> <functional> <memory> <optional>
    <string> <string_view> <vector>)
set(TELLURIM_PRECOMPILED_QT <QtCore/QVariant> <QtCore/QObject> <QtCore/QString> <QtCore/QFuture>
    <QCoro/QCoroTask>)

# An object library that only precompiles the given headers, for other targets to reuse. clang takes a
# precompiled header wherever the options it depends on (optimisation, position independence, the
# sanitizers that change preprocessing) and the macros defined on both command lines agree; a target
# may define more macros than the header was built with.
function(tellurim_precompiled_headers name)
    cmake_parse_arguments(ARG "" "" "OPTIONS;LIBRARIES;HEADERS" ${ARGN})
    file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/${name}.cpp" CONTENT "// Only precompiles headers.\n")
    add_library(${name} OBJECT "${PROJECT_BINARY_DIR}/${name}.cpp")
    tellurim_target_defaults(${name})
    target_compile_options(${name} PRIVATE ${ARG_OPTIONS})
    target_link_libraries(${name} PRIVATE Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json ${ARG_LIBRARIES})
    target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# The targets that link the platform library share one precompiled header for each kind of code built
# with its own options: the libraries, the tests and the fuzz targets' replays. Built once, it spares the
# single-batch targets parsing those headers themselves (a replay's small batch builds in half the time)
# and the larger targets building a header of their own. Qt's headers go only to targets that link Qt,
# QCoro or the tests' support library themselves: they define "slots" and "signals" as macros, names
# other code may use.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(testOptions)
    if(TELLURIM_SANITIZE)
        set(testOptions -O0 ${TELLURIM_UNOPTIMISED_TEST_CHECKS})
    endif()
    set(json "${PROJECT_SOURCE_DIR}/Platform/JsonTemplates.hpp")
    set(gtest <gtest/gtest.h> <gmock/gmock.h>)
    tellurim_precompiled_headers(TellurimPrecompiledLibraries OPTIONS ${TELLURIM_FUZZ_COVERAGE}
        HEADERS ${TELLURIM_PRECOMPILED_STANDARD} ${TELLURIM_PRECOMPILED_QT} ${json})
    tellurim_precompiled_headers(TellurimPrecompiledPlainLibraries OPTIONS ${TELLURIM_FUZZ_COVERAGE}
        HEADERS ${TELLURIM_PRECOMPILED_STANDARD} ${json})
    tellurim_precompiled_headers(TellurimPrecompiledTests OPTIONS ${testOptions}
        LIBRARIES GTest::gtest GTest::gmock
        HEADERS ${TELLURIM_PRECOMPILED_STANDARD} ${TELLURIM_PRECOMPILED_QT} ${json} ${gtest})
    tellurim_precompiled_headers(TellurimPrecompiledPlainTests OPTIONS ${testOptions}
        LIBRARIES GTest::gtest GTest::gmock
        HEADERS ${TELLURIM_PRECOMPILED_STANDARD} ${json} ${gtest})
    tellurim_precompiled_headers(TellurimPrecompiledFuzzReplays OPTIONS ${testOptions}
        HEADERS ${TELLURIM_PRECOMPILED_STANDARD} ${json})
    if(TELLURIM_SANITIZE)
        # For the libraries built unoptimised (tellurim_unoptimised_under_sanitizers).
        tellurim_precompiled_headers(TellurimPrecompiledUnoptimisedLibraries OPTIONS -O0 ${TELLURIM_FUZZ_COVERAGE}
            HEADERS ${TELLURIM_PRECOMPILED_STANDARD} ${TELLURIM_PRECOMPILED_QT} ${json})
        tellurim_precompiled_headers(TellurimPrecompiledUnoptimisedPlainLibraries
            OPTIONS -O0 ${TELLURIM_FUZZ_COVERAGE} HEADERS ${TELLURIM_PRECOMPILED_STANDARD} ${json})
    endif()
endif()

# tellurim_precompile(<target> [SHARED <precompiled headers>] [PLAIN <precompiled headers>] [<header> ...])
# Gives a target that links the platform library a shared precompiled header built with the target's
# options (see above), where there is one: SHARED, with Qt's headers, if the target links Qt, QCoro or the
# tests' support library itself, PLAIN otherwise. Other targets precompile the standard headers, the given
# ones, and those of the heavy libraries they link, for themselves alone; a target that compiles in a
# single unity batch then parses its headers once anyway, so building a precompiled header for it would
# only add work.
function(tellurim_precompile target)
    cmake_parse_arguments(ARG "" "SHARED;PLAIN" "" ${ARGN})
    tellurim_linked(${target} linked)
    get_target_property(links ${target} LINK_LIBRARIES)
    set(shared)
    if("TellurimPlatform" IN_LIST linked)
        set(shared ${ARG_PLAIN})
        if(links MATCHES "(^|;)(Qt6::|QCoro6::|TellurimTestSupport(;|$))")
            set(shared ${ARG_SHARED})
        endif()
    endif()
    if(shared AND TARGET "${shared}")
        target_precompile_headers(${target} REUSE_FROM ${shared})
    else()
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
        list(LENGTH sources sourceCount)
        get_target_property(batchSize ${target} UNITY_BUILD_BATCH_SIZE)
        if(CMAKE_UNITY_BUILD AND sourceCount LESS_EQUAL batchSize)
            return()
        endif()
        set(headers ${TELLURIM_PRECOMPILED_STANDARD} ${ARG_UNPARSED_ARGUMENTS})
        if("Qt6::Core" IN_LIST links OR "TellurimTestSupport" IN_LIST links)
            list(APPEND headers <QtCore/QVariant> <QtCore/QObject> <QtCore/QString> <QtCore/QFuture>)
        endif()
        if("QCoro6::Core" IN_LIST links OR "TellurimTestSupport" IN_LIST links)
            list(APPEND headers <QCoro/QCoroTask>)
        endif()
        if("TellurimPlatform" IN_LIST linked)
            list(APPEND headers "${PROJECT_SOURCE_DIR}/Platform/JsonTemplates.hpp")
        endif()
        target_precompile_headers(${target} PRIVATE ${headers})
    endif()
    # moc's collected output does not compile after the precompiled Qt headers (it instantiates a
    # container trait while QVariant is still incomplete there).
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
        set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp"
            TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
endfunction()

# tellurim_library(<name> SOURCES ... [DEPENDS ...] [QT])
# One static library per module folder. QT turns on moc for QObject classes.
function(tellurim_library name)
    cmake_parse_arguments(ARG "QT" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    tellurim_target_defaults(${name})
    target_compile_options(${name} PRIVATE ${TELLURIM_FUZZ_COVERAGE})
    if(ARG_DEPENDS)
        target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    endif()
    if(ARG_QT)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
    tellurim_precompile(${name} SHARED TellurimPrecompiledLibraries PLAIN TellurimPrecompiledPlainLibraries)
endfunction()

# tellurim_tests(<name> SOURCES ... [DEPENDS ...] [QT] [SHARDS <n>] [COST <seconds>] [PROCESSORS <n>])
# One GoogleTest executable per module, registered with CTest as a few shards that its cases are dealt to
# in turn (<name>.1 … <name>.<n>; 2 unless SHARDS says otherwise): one process per case would pay the
# sanitizer runtime's and Qt's start-up thousands of times. Under the sanitizers test code is built unoptimised,
# a third of -O1's build, while the code it calls runs optimised (tellurim_link_libraries_first). COST, a
# shard's rough run time, lets CTest start the longest shards first even on a fresh build that has no
# timings of its own yet. PROCESSORS, the test slots a shard keeps busy by itself (games emulated in real
# time, whose frames must be watched as they come), keeps CTest from crowding it with other tests;
# tools/test gives CTest five slots to two cores, and where it has fewer slots the shard runs alone.
function(tellurim_tests name)
    cmake_parse_arguments(ARG "QT" "SHARDS;COST;PROCESSORS" "SOURCES;DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    tellurim_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock)
    if(NOT "TellurimTestSupport" IN_LIST ARG_DEPENDS)
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    if(ARG_QT)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
    tellurim_precompile(${name} SHARED TellurimPrecompiledTests PLAIN TellurimPrecompiledPlainTests
        <gtest/gtest.h> <gmock/gmock.h>)
    if(TELLURIM_SANITIZE)
        target_compile_options(${name} PRIVATE -O0 ${TELLURIM_UNOPTIMISED_TEST_CHECKS})
    endif()
    tellurim_link_libraries_first_when_defined(${name})
    if(NOT ARG_SHARDS)
        set(ARG_SHARDS 2)
    endif()
    foreach(shard RANGE 1 ${ARG_SHARDS})
        math(EXPR index "${shard} - 1")
        add_test(NAME ${name}.${shard}
            COMMAND ${CMAKE_COMMAND} -DEXECUTABLE=$<TARGET_FILE:${name}> -DSHARD=${index} -DSHARDS=${ARG_SHARDS}
                -P "${PROJECT_SOURCE_DIR}/cmake/RunTestShard.cmake")
        set_tests_properties(${name}.${shard} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
        if(ARG_COST)
            set_tests_properties(${name}.${shard} PROPERTIES COST ${ARG_COST})
        endif()
        if(ARG_PROCESSORS)
            set_tests_properties(${name}.${shard} PROPERTIES PROCESSORS ${ARG_PROCESSORS})
        endif()
    endforeach()
endfunction()

# tellurim_fuzzer(<name> SOURCES ... [DEPENDS ...] CORPUS <folder>)
# A libFuzzer target. Every build compiles it into FuzzCorpusReplay (tests/fuzz), whose test replays the
# target's seed corpus so that every seed stays crash-free; TELLURIM_FUZZ also builds it as a libFuzzer
# executable of its own, for fuzzing.
function(tellurim_fuzzer name)
    cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPENDS" ${ARGN})
    add_library(${name}Replay OBJECT ${ARG_SOURCES})
    tellurim_target_defaults(${name}Replay)
    # The entry point takes the target's name, so that all targets live in one executable.
    target_compile_definitions(${name}Replay PRIVATE LLVMFuzzerTestOneInput=tellurimFuzz${name})
    target_link_libraries(${name}Replay PUBLIC ${ARG_DEPENDS})
    # Test code like the tests' own: unoptimised under the sanitizers, the libraries it calls optimised
    # (FuzzCorpusReplay links them first).
    if(TELLURIM_SANITIZE)
        target_compile_options(${name}Replay PRIVATE -O0 ${TELLURIM_UNOPTIMISED_TEST_CHECKS})
    endif()
    tellurim_precompile(${name}Replay PLAIN TellurimPrecompiledFuzzReplays)
    set_property(GLOBAL APPEND PROPERTY TELLURIM_FUZZ_TARGETS ${name})
    add_test(NAME ${name}.corpus COMMAND FuzzCorpusReplay ${name} "${ARG_CORPUS}")
    if(NOT TELLURIM_FUZZ)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    tellurim_target_defaults(${name})
    # A target may give libFuzzer a mutator of its own, which the corpus replay has no use for.
    target_compile_definitions(${name} PRIVATE TELLURIM_LIBFUZZER)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
endfunction()

# tellurim_benchmark(<name> SOURCES ... [DEPENDS ...])
# Benchmarks measure the optimised build. Nothing runs them under the sanitizers, so there they stay out
# of the default build (about 4 % of CI's build); `--target <name>` still builds one there,
# unoptimised and uninstrumented, linked against the sanitized libraries as they are.
function(tellurim_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    tellurim_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} TellurimBenchmarkVerdict benchmark::benchmark)
    if(TELLURIM_SANITIZE)
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
        target_compile_options(${name} PRIVATE -O0 -fno-sanitize=address,undefined)
    endif()
endfunction()
