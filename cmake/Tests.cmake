file(GLOB testsupport_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
add_library(quillet_testsupport STATIC ${testsupport_sources})
target_include_directories(quillet_testsupport PUBLIC ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quillet_testsupport PUBLIC quillet_foundation quillet_device quillet_net quillet_environment quillet_sandbox GTest::gtest)
target_compile_definitions(quillet_testsupport PRIVATE QUILLET_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

quillet_tests(foundation quillet_foundation)
quillet_tests(platform/environment quillet_environment)
quillet_tests(platform/crypto quillet_crypto)
quillet_tests(platform/pasteboard quillet_pasteboard)
quillet_tests(platform/device quillet_device)
quillet_tests(platform/reachability quillet_reachability)
quillet_tests(identity quillet_identity)
quillet_tests(platform/net quillet_net)
target_link_libraries(quillet_testsupport PUBLIC OpenSSL::SSL OpenSSL::Crypto)
quillet_tests(app quillet_app)
quillet_tests(shell quillet_shell quillet_sensors)
quillet_tests(json quillet_json)
# The fuzz target's entry, so that the tests replay the fuzz corpus; and the tool they run.
target_sources(test_json PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/JsonFuzzEntry.cpp)
add_dependencies(test_json quillet-json)
target_compile_definitions(test_json PRIVATE QUILLET_TOOL_LAUNCHER="")
include(cmake/CrossCodec.cmake)
quillet_tests(platform/ui quillet_ui quillet_maps)
quillet_tests(platform/store quillet_store)
quillet_tests(platform/mail quillet_mail OpenSSL::Crypto)
quillet_tests(jovex quillet_jovex quillet_ui quillet_sandbox)
quillet_tests(ar quillet_ar quillet_sandbox)
quillet_tests(sandbox quillet_sandbox quillet_net)
quillet_tests(shell/screen quillet_screen)
# Browser tests of the screen: the built device and Debian's headless chromium through
# playwright-core (scripts/install-deps installs both).
add_test(NAME e2e_screen COMMAND node ${PROJECT_SOURCE_DIR}/tests/e2e/run.mjs $<TARGET_FILE:quillet>
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(e2e_screen PROPERTIES TIMEOUT 300)
add_test(NAME e2e_recording COMMAND node ${PROJECT_SOURCE_DIR}/tests/e2e/recording.mjs $<TARGET_FILE:quillet>
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(e2e_recording PROPERTIES TIMEOUT 300)
# Crash safety of the history file: SIGKILL at random moments while recording, 100 times.
add_test(NAME crash_kill_while_recording
         COMMAND node ${PROJECT_SOURCE_DIR}/tests/crash/kill-while-recording.mjs $<TARGET_FILE:quillet>
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(crash_kill_while_recording PROPERTIES TIMEOUT 600)
add_test(NAME e2e_meter COMMAND node ${PROJECT_SOURCE_DIR}/tests/e2e/meter.mjs $<TARGET_FILE:quillet>
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(e2e_meter PROPERTIES TIMEOUT 300)
add_test(NAME e2e_ads COMMAND node ${PROJECT_SOURCE_DIR}/tests/e2e/ads.mjs $<TARGET_FILE:quillet>
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(e2e_ads PROPERTIES TIMEOUT 300)
quillet_tests(pavo quillet_pavo quillet_sandbox)
quillet_tests(geomag quillet_geomag)
# The lab's raw captures are read back by the device's replay source (quillet_shell).
quillet_tests(lab quillet_lab quillet_shell)
quillet_tests(platform/sensors quillet_sensors quillet_foundation)
