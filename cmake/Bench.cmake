# `make bench`: a whole upload against the simulated controller, timed.
add_executable (upgrader_bench bench/UploadBench.cpp)
target_link_libraries (upgrader_bench PRIVATE upgrader_cli upgrader_simulator)
target_compile_options (upgrader_bench PRIVATE ${UPGRADER_WARNINGS})
