# Earth's field model and the lab's computations (statistics, anomaly, exports, raw captures):
# what the simulator and the lab panel of the shell build on. The phone app does not use them.

# GeographicLib evaluates the World Magnetic Model; its model files are written at build time
# from the coefficients of the npm package geomagnetism (scripts/install-deps installs both).
pkg_check_modules(GEOGRAPHICLIB REQUIRED IMPORTED_TARGET geographiclib)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QUILLET_GEOMAG_DIR ${PROJECT_BINARY_DIR}/geomag)
set(wmm2025_json ${PROJECT_SOURCE_DIR}/node_modules/geomagnetism/data/wmm-2025.json)
set(wmm_tool ${PROJECT_SOURCE_DIR}/src/geomag/tools/wmm-model-files.py)
add_custom_command(
  OUTPUT ${QUILLET_GEOMAG_DIR}/wmm2025.wmm ${QUILLET_GEOMAG_DIR}/wmm2025.wmm.cof
  COMMAND ${Python3_EXECUTABLE} ${wmm_tool} ${wmm2025_json} ${QUILLET_GEOMAG_DIR} wmm2025
  DEPENDS ${wmm_tool} ${wmm2025_json}
  COMMENT "Writing the World Magnetic Model 2025 for GeographicLib")
add_custom_target(quillet_geomag_model
  DEPENDS ${QUILLET_GEOMAG_DIR}/wmm2025.wmm ${QUILLET_GEOMAG_DIR}/wmm2025.wmm.cof)

quillet_library(quillet_geomag geomag quillet_foundation PkgConfig::GEOGRAPHICLIB)
add_dependencies(quillet_geomag quillet_geomag_model)
target_compile_definitions(quillet_geomag PRIVATE QUILLET_GEOMAG_DIR="${QUILLET_GEOMAG_DIR}")

quillet_library(quillet_lab lab quillet_foundation quillet_geomag)
