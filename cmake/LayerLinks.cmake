# The layer check at the level of symbols: for each layer, a small program linked with every object
# of that layer's library and, as usual, the layers below it. A layer whose code needs a function
# that only a higher layer defines (declared below, defined above: a dependency that points up,
# which the include check cannot see) then fails to link, and the build with it.
# (A plain link of a static library into an empty main would pull in nothing and prove nothing.)
if (NOT WIN32)
    foreach (layer platform device firmware upgrade wizard app cli)
        add_executable (layer_link_check_${layer} "${CMAKE_SOURCE_DIR}/cmake/LayerLinkCheck.cpp")
        target_link_libraries (layer_link_check_${layer} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,upgrader_${layer}>")
    endforeach()
endif()
