# Runs one shard of a GoogleTest executable: cmake -DEXECUTABLE=<path> -DSHARD=<i> -DSHARDS=<n> -P RunTestShard.cmake
#
# The executable's cases are dealt to the shards in turn, in listing order, so a suite of long cases (a kill
# matrix) is spread over every shard rather than left to one, and the cases a suite skips are spread too. A
# case that kills its process is named, and the shard's remaining cases run on in a fresh process: one crash
# never hides the cases after it.
cmake_minimum_required(VERSION 3.25)

foreach(argument EXECUTABLE SHARD SHARDS)
    if(NOT DEFINED ${argument})
        message(FATAL_ERROR "RunTestShard.cmake needs -D${argument}=…")
    endif()
endforeach()

execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE listingErrors RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
    message(FATAL_ERROR "${EXECUTABLE} could not list its tests (${listed}):\n${listing}${listingErrors}")
endif()

# The listing names each suite on a line of its own ("Suite." or "Prefix/Suite/0.") followed by its cases
# indented by two spaces; either may carry a "# …" comment naming a type or parameter.
set(myCases)
set(index 0)
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line MATCHES "^  ([^ ]+)$")
        math(EXPR dealtTo "${index} % ${SHARDS}")
        if(dealtTo EQUAL SHARD)
            list(APPEND myCases "${suite}${CMAKE_MATCH_1}")
        endif()
        math(EXPR index "${index} + 1")
    elseif(line MATCHES "^([^ ]+\\.)$")
        set(suite "${CMAKE_MATCH_1}")
    endif()
endforeach()
if(NOT myCases)
    message(STATUS "No cases fall to shard ${SHARD} of ${SHARDS}.")
    return()
endif()

set(failures)
while(myCases)
    list(JOIN myCases ":" filter)
    execute_process(COMMAND "${EXECUTABLE}" "--gtest_filter=${filter}"
        OUTPUT_VARIABLE output ERROR_VARIABLE output ECHO_OUTPUT_VARIABLE ECHO_ERROR_VARIABLE
        RESULT_VARIABLE result)
    if(result EQUAL 0)
        break()
    endif()

    string(REGEX MATCHALL "\\[ RUN      \\] [^\n]+" started "${output}")
    list(TRANSFORM started REPLACE "^\\[ RUN      \\] " "")
    # A verdict names its case up to the parameter's description (", where …") or the time (" (…").
    string(REGEX MATCHALL "\\[ +(OK|FAILED|SKIPPED) +\\] [^ ,\n]+" finished "${output}")
    list(TRANSFORM finished REPLACE "^\\[ +[A-Z]+ +\\] " "")
    set(died ${started})
    if(finished)
        list(REMOVE_ITEM died ${finished})
    endif()
    if(died)
        list(APPEND failures "${died} killed its test process (${result})")
    else()
        list(APPEND failures "${EXECUTABLE} exited with ${result}")
    endif()
    if(NOT started)
        break() # it died before its first case: running it again would only die again
    endif()

    # The cases that never started run on in a fresh process.
    list(REMOVE_ITEM myCases ${started})
    if(myCases)
        message("\n*** The test process ended early (${result}); the shard's other cases run on in a fresh one.\n")
    endif()
endwhile()

if(failures)
    list(JOIN failures "\n  " summary)
    message(FATAL_ERROR "Shard ${SHARD} of ${SHARDS} failed:\n  ${summary}")
endif()
