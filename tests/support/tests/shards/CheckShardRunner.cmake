# Runs shards of ShardCases through the shard runner and checks that the case that killed its process is
# named, that every case after it ran, and that the shard fails.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${CMAKE_COMMAND}" -DEXECUTABLE=${EXECUTABLE} -DSHARD=0 -DSHARDS=1 -P "${RUNNER}"
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
set(expected
    "[       OK ] ShardCases.RunsBeforeTheCrash"
    "ShardCases.KillsItsProcess killed its test process"
    "[       OK ] ShardCases.RunsAfterTheCrash"
    "[  FAILED  ] ShardCases.FailsAfterTheCrash"
    "[       OK ] OtherShardCases.RunsInItsOwnSuite")
foreach(line IN LISTS expected)
    string(FIND "${output}" "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "The shard's output lacks \"${line}\":\n${output}")
    endif()
endforeach()
if(result EQUAL 0)
    message(FATAL_ERROR "A shard with a crashed and a failed case passed:\n${output}")
endif()
# Each case runs once: the one after the crash is not run again.
string(REGEX MATCHALL "RUN      \\] ShardCases.RunsBeforeTheCrash" runs "${output}")
list(LENGTH runs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "ShardCases.RunsBeforeTheCrash ran ${count} times:\n${output}")
endif()
# A suite's cases are dealt to the shards in turn, so one suite of long cases is never one shard's alone.
execute_process(COMMAND "${CMAKE_COMMAND}" -DEXECUTABLE=${EXECUTABLE} -DSHARD=1 -DSHARDS=2 -P "${RUNNER}"
    OUTPUT_VARIABLE output ERROR_VARIABLE output)
foreach(case RunsBeforeTheCrash KillsItsProcess RunsAfterTheCrash FailsAfterTheCrash)
    string(FIND "${output}" "RUN      ] ShardCases.${case}" at)
    if(case MATCHES "^(KillsItsProcess|FailsAfterTheCrash)$" AND at EQUAL -1)
        message(FATAL_ERROR "The second of two shards did not run ShardCases.${case}:\n${output}")
    elseif(case MATCHES "^(RunsBeforeTheCrash|RunsAfterTheCrash)$" AND NOT at EQUAL -1)
        message(FATAL_ERROR "The second of two shards ran ShardCases.${case}, the first shard's:\n${output}")
    endif()
endforeach()
