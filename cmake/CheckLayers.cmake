# cmake -DSOURCE_DIR=<src> -DLAYERS=platform,device,... [-DSEALED=header:layer,...] -P CheckLayers.cmake
# (lowest layer first). Fails when a file in one layer includes a file of a layer above it, or a
# sealed header (its path below SOURCE_DIR) from a layer above the one named beside it: the wire
# protocol, for one, is spoken only by the layers that drive the units. Includes are resolved
# against the including file's folder first, then against SOURCE_DIR; anything else (JUCE,
# generated headers) is not ours to check. A file outside the listed layers is not checked here (a
# front end beside them has a check of its own); an include that reaches such a folder from a
# listed layer fails: it is not below.
string (REPLACE "," ";" LAYERS "${LAYERS}")
string (REPLACE "," ";" SEALED "${SEALED}")
file (GLOB_RECURSE files "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set (violations "")

function (layer_index path out)
    file (RELATIVE_PATH relative "${SOURCE_DIR}" "${path}")
    string (REGEX MATCH "^[^/]+" top "${relative}")
    list (FIND LAYERS "${top}" index)
    set (${out} ${index} PARENT_SCOPE)
endfunction()

foreach (file IN LISTS files)
    layer_index ("${file}" own)

    if (own EQUAL -1)
        continue()
    endif()

    get_filename_component (folder "${file}" DIRECTORY)
    file (STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")

    foreach (line IN LISTS lines)
        string (REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
        get_filename_component (candidate "${folder}/${included}" ABSOLUTE)

        if (NOT EXISTS "${candidate}")
            get_filename_component (candidate "${SOURCE_DIR}/${included}" ABSOLUTE)
        endif()

        if (NOT EXISTS "${candidate}")
            continue()
        endif()

        string (FIND "${candidate}" "${SOURCE_DIR}/" under)

        if (NOT under EQUAL 0)
            continue()
        endif()

        layer_index ("${candidate}" target)
        file (RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")

        if (target GREATER own OR target EQUAL -1)
            list (APPEND violations "${shown} includes \"${included}\", a layer above its own")
        endif()

        file (RELATIVE_PATH header "${SOURCE_DIR}" "${candidate}")

        foreach (seal IN LISTS SEALED)
            string (REPLACE ":" ";" seal "${seal}")
            list (GET seal 0 sealedHeader)
            list (GET seal 1 highest)
            list (FIND LAYERS "${highest}" highestIndex)

            if (header STREQUAL sealedHeader AND own GREATER highestIndex)
                list (APPEND violations "${shown} includes \"${included}\", which only ${highest} and the layers below it may use")
            endif()
        endforeach()
    endforeach()
endforeach()

if (violations)
    list (JOIN violations "\n  " text)
    message (FATAL_ERROR "Includes must point down the layers (${LAYERS}):\n  ${text}")
endif()
