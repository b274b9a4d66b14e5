# Warnings as errors on both compilers, and the sanitizer flavour of the Linux test build.
add_library(qm_options INTERFACE)
target_compile_options(qm_options INTERFACE -Wall -Wextra -Werror -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 at -O3 reports std::string concatenation as overlapping copies (GCC bug 105651).
  target_compile_options(qm_options INTERFACE -Wno-restrict)
endif()
if(QM_SANITIZE)
  # -fvisibility-inlines-hidden: the program's instrumented copies of inline library templates
  # (std::shared_ptr's) must not stand in for WebKit's own, whose objects the sanitizer's type
  # checks cannot know.
  target_compile_options(qm_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                              -fno-sanitize-recover=undefined
                                              -fvisibility-inlines-hidden)
  target_link_options(qm_options INTERFACE -fsanitize=address,undefined)
endif()
if(QM_WINDOWS)
  # The C and C++ runtimes are linked in, so the program needs only system DLLs.
  target_compile_definitions(qm_options INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                                  _WIN32_WINNT=0x0A00)
  target_link_options(qm_options INTERFACE -static -static-libgcc -static-libstdc++)
endif()
