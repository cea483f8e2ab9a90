# The device: a library of everything in src/shell (so tests can drive it) and the program.
file(GLOB_RECURSE shell_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/shell/*.cpp)
list(FILTER shell_sources EXCLUDE REGEX "/src/shell/main\\.cpp$")
list(FILTER shell_sources EXCLUDE REGEX "/src/shell/screen/")
add_library(quillet_shell STATIC ${shell_sources})
target_include_directories(quillet_shell PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quillet_shell PUBLIC quillet_environment quillet_app quillet_location quillet_identity quillet_store quillet_sandbox)
target_compile_definitions(quillet_shell PRIVATE QUILLET_BUNDLE_DIR="${PROJECT_SOURCE_DIR}/resources")

add_executable(quillet ${PROJECT_SOURCE_DIR}/src/shell/main.cpp)
target_link_libraries(quillet PRIVATE quillet_shell)
target_compile_definitions(quillet PRIVATE QUILLET_VERSION="${PROJECT_VERSION}")
target_link_libraries(quillet PRIVATE quillet_screen)
