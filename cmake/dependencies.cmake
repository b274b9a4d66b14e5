# nlohmann/json is header-only and comes from Debian's nlohmann-json3-dev. The cross build must not
# see the host's /usr/include, so it gets a folder that holds only that library.
add_library(qm_json INTERFACE)
if(QM_WINDOWS)
  set(_qm_json_root "${CMAKE_BINARY_DIR}/host-headers")
  file(MAKE_DIRECTORY "${_qm_json_root}")
  if(NOT EXISTS "${_qm_json_root}/nlohmann")
    file(CREATE_LINK /usr/include/nlohmann "${_qm_json_root}/nlohmann" SYMBOLIC)
  endif()
  target_include_directories(qm_json SYSTEM INTERFACE "${_qm_json_root}")
else()
  find_package(nlohmann_json 3.10 REQUIRED)
  target_link_libraries(qm_json INTERFACE nlohmann_json::nlohmann_json)
endif()

find_package(Threads REQUIRED)

if(QM_LINUX)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xtst xext)
  pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
  find_package(CURL REQUIRED)
  find_package(OpenSSL REQUIRED)
endif()

if(QM_TESTS)
  if(QM_WINDOWS)
    # Debian's googletest package ships the sources; build them with the cross toolchain.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest)  # newer googletest sources define these names themselves
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
    # Like the test programs (tests/CMakeLists.txt), compiled for a quick build.
    target_compile_options(gtest PRIVATE -Og)
  else()
    find_package(GTest REQUIRED)
  endif()
endif()
