# Libraries, lowest layer first. Dependencies point down only.
# Every program links mimalloc (through the foundation library) as its malloc: parsed JSON and
# other Value trees are many small blocks, which it hands out and takes back much faster than
# glibc's malloc. Not in sanitizer builds, whose own allocator has to see every block.
set(quillet_allocator "")
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  find_package(mimalloc 2.0 CONFIG REQUIRED)
  set(quillet_allocator mimalloc)
endif()
quillet_library(quillet_foundation platform/foundation PkgConfig::PLIST Threads::Threads
                ${quillet_allocator})
quillet_library(quillet_gfx platform/gfx quillet_foundation)
quillet_library(quillet_lifecycle platform/lifecycle quillet_foundation)
quillet_library(quillet_ui platform/ui quillet_foundation quillet_gfx quillet_lifecycle)
# The sensor service's calibration maths (header-only Eigen, from Debian's libeigen3-dev).
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
quillet_library(quillet_sensors platform/sensors quillet_foundation Eigen3::Eigen)
quillet_library(quillet_location platform/location quillet_foundation)
quillet_library(quillet_media platform/media quillet_foundation)
quillet_library(quillet_maps platform/maps quillet_ui quillet_location)
quillet_library(quillet_crypto platform/crypto quillet_foundation OpenSSL::Crypto)
quillet_library(quillet_pasteboard platform/pasteboard quillet_foundation)
quillet_library(quillet_store platform/store quillet_foundation quillet_ui)
quillet_library(quillet_device platform/device quillet_foundation quillet_crypto)
quillet_library(quillet_reachability platform/reachability quillet_foundation)
quillet_library(quillet_identity identity quillet_foundation quillet_crypto quillet_pasteboard quillet_device quillet_reachability)
quillet_library(quillet_app app quillet_ui quillet_maps quillet_location quillet_media quillet_mail quillet_jovex quillet_ar quillet_pavo)
quillet_library(quillet_json json quillet_foundation)
add_executable(quillet-json ${PROJECT_SOURCE_DIR}/src/json/tools/quillet-json.cpp)
target_link_libraries(quillet-json PRIVATE quillet_json)
set_target_properties(quillet-json PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
quillet_library(quillet_net platform/net quillet_foundation PkgConfig::CURL OpenSSL::SSL OpenSSL::Crypto)
quillet_library(quillet_mail platform/mail quillet_ui PkgConfig::CURL)
quillet_library(quillet_screen shell/screen quillet_shell quillet_ui quillet_location quillet_maps quillet_media quillet_reachability quillet_net quillet_store)
target_compile_definitions(quillet_screen PRIVATE QUILLET_WEB_DIR="${PROJECT_SOURCE_DIR}/web")
# libFuzzer targets, built by `make fuzz` with clang++ and -fsanitize=fuzzer-no-link in the flags.
option(QUILLET_FUZZ "Build the libFuzzer targets" OFF)
if(QUILLET_FUZZ)
  add_executable(fuzz_json ${PROJECT_SOURCE_DIR}/fuzz/json_fuzzer.cpp ${PROJECT_SOURCE_DIR}/fuzz/JsonFuzzEntry.cpp)
  target_link_libraries(fuzz_json PRIVATE quillet_json)
  target_link_options(fuzz_json PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_json PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endif()
# Sets up and tears down every process-wide service of the platform (the device and the tests).
quillet_library(quillet_environment platform/environment quillet_foundation quillet_lifecycle quillet_ui
                quillet_location quillet_media quillet_net quillet_reachability quillet_store quillet_mail
                quillet_device)
quillet_library(quillet_jovex jovex quillet_net quillet_identity quillet_lifecycle)
quillet_library(quillet_ar ar quillet_net quillet_identity)
quillet_library(quillet_pavo pavo quillet_net quillet_json quillet_identity quillet_lifecycle quillet_ui quillet_store quillet_crypto)
# The protocol servers of tools/sandbox: for the clients' tests and the device's --sandbox.
file(GLOB sandbox_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/sandbox/*.cpp)
add_library(quillet_sandbox STATIC ${sandbox_sources})
target_include_directories(quillet_sandbox PUBLIC ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/src)
# zlib compresses the pictures the ad sandbox draws into PNG files.
find_package(ZLIB REQUIRED)
target_link_libraries(quillet_sandbox PUBLIC quillet_crypto quillet_json quillet_net OpenSSL::SSL OpenSSL::Crypto Threads::Threads
                      ZLIB::ZLIB)
