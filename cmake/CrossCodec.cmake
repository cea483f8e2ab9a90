# The JSON codec and its tests built for aarch64 with Debian's cross compiler and run under
# qemu-user as the test json_aarch64, so that the portable code beside the x86 vector paths is
# built and tested on every run. Without the cross tools (scripts/install-deps installs them)
# the test is reported as skipped, with the reason.
set(QUILLET_AARCH64_SYSROOT /usr/aarch64-linux-gnu)
find_program(QUILLET_AARCH64_CXX aarch64-linux-gnu-g++)
find_program(QUILLET_QEMU_AARCH64 qemu-aarch64)
find_path(QUILLET_NLOHMANN_INCLUDE_DIR nlohmann/json.hpp)
set(gtest_sources /usr/src/googletest/googletest)

set(missing "")
if(NOT QUILLET_AARCH64_CXX)
  list(APPEND missing "aarch64-linux-gnu-g++ (g++-aarch64-linux-gnu)")
endif()
if(NOT QUILLET_QEMU_AARCH64)
  list(APPEND missing "qemu-aarch64 (qemu-user)")
endif()
if(NOT EXISTS ${QUILLET_AARCH64_SYSROOT}/lib/libstdc++.so.6)
  list(APPEND missing "${QUILLET_AARCH64_SYSROOT}/lib/libstdc++.so.6 (libstdc++6-arm64-cross)")
endif()
if(NOT EXISTS ${gtest_sources}/src/gtest-all.cc)
  list(APPEND missing "${gtest_sources} (googletest)")
endif()

if(missing)
  list(JOIN missing ", " missing)
  set(reason "json_aarch64 skipped: the aarch64 cross tools are not installed: ${missing}")
  message(WARNING "${reason}")
  add_test(NAME json_aarch64 COMMAND sh -c "echo '${reason}'; exit 77")
  set_tests_properties(json_aarch64 PROPERTIES SKIP_RETURN_CODE 77)
  return()
endif()

include(ExternalProject)
set(codec_binary_dir ${PROJECT_BINARY_DIR}/aarch64)
ExternalProject_Add(codec_aarch64
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/codec
  BINARY_DIR ${codec_binary_dir}
  CMAKE_ARGS -G Ninja
             -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake
             -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
             -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
             -DQUILLET_SOURCE_DIR=${PROJECT_SOURCE_DIR}
             -DQUILLET_WERROR=${QUILLET_WERROR}
             -DQUILLET_GTEST_SOURCE_DIR=${gtest_sources}
             -DQUILLET_NLOHMANN_INCLUDE_DIR=${QUILLET_NLOHMANN_INCLUDE_DIR}
  INSTALL_COMMAND ""
  # The codec's own build decides what is out of date.
  BUILD_ALWAYS ON)
add_test(NAME json_aarch64
         COMMAND ${QUILLET_QEMU_AARCH64} -L ${QUILLET_AARCH64_SYSROOT} ${codec_binary_dir}/test_json)
set_tests_properties(json_aarch64 PROPERTIES TIMEOUT 900)
