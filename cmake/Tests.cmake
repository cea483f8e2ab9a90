file(GLOB testsupport_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
add_library(quillet_testsupport STATIC ${testsupport_sources})
target_include_directories(quillet_testsupport PUBLIC ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quillet_testsupport PUBLIC quillet_foundation GTest::gtest)
target_compile_definitions(quillet_testsupport PRIVATE QUILLET_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

quillet_tests(foundation quillet_foundation)
