# Third-party packages, all from Debian 12.
find_package(Threads REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network Test)
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs dnn)
# Some targets name the OpenCV folder directly: keep it a system folder so
# its headers give no warnings in our builds.
include_directories(SYSTEM ${OpenCV_INCLUDE_DIRS})
find_package(nlohmann_json REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(GTest REQUIRED)
find_package(X11 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)

# LibTorch (libtorch-dev) ships no CMake package on Debian: wrap it in an imported target.
find_path(TORCH_INCLUDE_DIR torch/script.h PATH_SUFFIXES torch/csrc/api/include)
find_path(TORCH_BASE_INCLUDE_DIR ATen/ATen.h)
find_library(TORCH_LIB torch)
find_library(TORCH_CPU_LIB torch_cpu)
find_library(C10_LIB c10)
if(NOT TORCH_BASE_INCLUDE_DIR OR NOT TORCH_CPU_LIB OR NOT C10_LIB)
  message(FATAL_ERROR "LibTorch not found: run tools/install-deps (package libtorch-dev)")
endif()
add_library(dm_torch INTERFACE)
target_include_directories(dm_torch SYSTEM INTERFACE ${TORCH_BASE_INCLUDE_DIR}
  ${TORCH_BASE_INCLUDE_DIR}/torch/csrc/api/include)
target_link_libraries(dm_torch INTERFACE ${TORCH_CPU_LIB} ${C10_LIB})
if(TORCH_LIB)
  target_link_libraries(dm_torch INTERFACE ${TORCH_LIB})
endif()
