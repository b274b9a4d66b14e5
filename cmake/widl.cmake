# qm_widl_headers(<name> IDLS <file.idl>... [INCLUDE_DIRS <dir>...]): generates C/C++ headers from
# IDL files at build time with the mingw-w64 IDL compiler (package mingw-w64-tools) into
# <build>/widl/<name>/, and makes the INTERFACE library <name>, which puts that folder first on
# the include path of whatever links it. Generated headers are never committed.
#
# QM_WINE_IDL_DIR is the folder of Wine's IDL files (package libwine-dev), for interfaces that
# mingw-w64's own headers do not declare (UI Automation).
find_path(QM_WINE_IDL_DIR uiautomationclient.idl
          PATHS /usr/include/wine/wine/windows /usr/include/wine/windows
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

function(qm_widl_headers name)
  cmake_parse_arguments(ARG "" "" "IDLS;INCLUDE_DIRS" ${ARGN})
  find_program(QM_WIDL NAMES x86_64-w64-mingw32-widl widl REQUIRED)
  set(out_dir "${CMAKE_BINARY_DIR}/widl/${name}")
  set(include_flags "")
  foreach(dir IN LISTS ARG_INCLUDE_DIRS)
    list(APPEND include_flags "-I${dir}")
  endforeach()
  set(headers "")
  foreach(idl IN LISTS ARG_IDLS)
    get_filename_component(base "${idl}" NAME_WE)
    set(header "${out_dir}/${base}.h")
    add_custom_command(
      OUTPUT "${header}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${out_dir}"
      COMMAND "${QM_WIDL}" ${include_flags} -I "${out_dir}" -h -o "${header}" "${idl}"
      DEPENDS "${idl}"
      COMMENT "Generating ${base}.h from ${base}.idl"
      VERBATIM)
    list(APPEND headers "${header}")
  endforeach()
  add_custom_target(${name}_generate ALL DEPENDS ${headers})
  add_library(${name} INTERFACE)
  add_dependencies(${name} ${name}_generate)
  target_include_directories(${name} SYSTEM BEFORE INTERFACE "${out_dir}")
endfunction()
