# Benchmarks live in build/bench/; `make bench` runs them all.
add_library(quillet_allocation_counter STATIC ${PROJECT_SOURCE_DIR}/bench/AllocationCounter.cpp)

add_executable(bench_measurement ${PROJECT_SOURCE_DIR}/bench/MeasurementBench.cpp)
target_link_libraries(bench_measurement PRIVATE quillet_app quillet_environment quillet_allocation_counter benchmark::benchmark)
target_compile_definitions(bench_measurement PRIVATE QUILLET_BUNDLE_DIR="${PROJECT_SOURCE_DIR}/resources")
set_target_properties(bench_measurement PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)

add_executable(bench_recording ${PROJECT_SOURCE_DIR}/bench/RecordingBench.cpp)
target_link_libraries(bench_recording PRIVATE quillet_app benchmark::benchmark)
set_target_properties(bench_recording PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)

add_executable(bench_json ${PROJECT_SOURCE_DIR}/bench/JsonBench.cpp)
target_link_libraries(bench_json PRIVATE quillet_json benchmark::benchmark)
target_compile_definitions(bench_json PRIVATE QUILLET_JSON_CORPUS="${PROJECT_SOURCE_DIR}/bench/data/json")
set_target_properties(bench_json PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)

add_executable(bench_screen_snapshot ${PROJECT_SOURCE_DIR}/bench/ScreenSnapshotBench.cpp)
target_link_libraries(bench_screen_snapshot PRIVATE quillet_screen benchmark::benchmark)
target_compile_definitions(bench_screen_snapshot PRIVATE QUILLET_BUNDLE_DIR="${PROJECT_SOURCE_DIR}/resources")
set_target_properties(bench_screen_snapshot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)

add_executable(bench_geomag ${PROJECT_SOURCE_DIR}/bench/GeomagBench.cpp)
target_link_libraries(bench_geomag PRIVATE quillet_geomag benchmark::benchmark)
set_target_properties(bench_geomag PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)

add_executable(bench_magnetometer_calibration ${PROJECT_SOURCE_DIR}/bench/MagnetometerCalibrationBench.cpp)
target_link_libraries(bench_magnetometer_calibration PRIVATE quillet_sensors benchmark::benchmark)
target_include_directories(bench_magnetometer_calibration PRIVATE ${PROJECT_SOURCE_DIR}/tests)
set_target_properties(bench_magnetometer_calibration PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
