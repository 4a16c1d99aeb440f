# Every external library comes from Debian; scripts/install-deps installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.4)
find_package(OpenSSL REQUIRED)
find_package(Protobuf REQUIRED)
# msgpack-cxx (Debian names its package config "msgpack", its target msgpackc-cxx).
find_package(msgpack CONFIG REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(CURL REQUIRED)
# Pictures are decoded with libpng and libjpeg-turbo; stb only writes PNG files (tests).
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
# The UI toolkit's translation source reads XML.
find_package(pugixml REQUIRED)
if(BRASK_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(BRASK_BENCH)
  find_package(benchmark REQUIRED)
endif()
