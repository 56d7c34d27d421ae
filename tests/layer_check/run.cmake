# cmake -DCHECK=<CheckLayers.cmake> -P run.cmake
# The layer check on a small tree: an include that points up and a sealed header used above its
# layer are both named; the layer allowed to use the sealed header is not.
execute_process (
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}/src" "-DLAYERS=platform,device,upgrade,cli"
            "-DSEALED=device/WireProtocol.h:upgrade" -P "${CHECK}"
    RESULT_VARIABLE result
    ERROR_VARIABLE output)

if (result EQUAL 0)
    message (FATAL_ERROR "the check passed a tree that breaks both rules")
endif()

foreach (expected "device/PointsUp.h includes \"../cli/Speaks.h\", a layer above its own"
                  "cli/Speaks.h includes \"../device/WireProtocol.h\", which only upgrade and the layers below it may use")
    string (FIND "${output}" "${expected}" at)

    if (at EQUAL -1)
        message (FATAL_ERROR "not named: ${expected}\n${output}")
    endif()
endforeach()

string (FIND "${output}" "upgrade/Drives.h" at)

if (NOT at EQUAL -1)
    message (FATAL_ERROR "the layer that may use the sealed header was refused:\n${output}")
endif()
