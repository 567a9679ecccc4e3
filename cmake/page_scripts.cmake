# Page scripts: .js files compiled into the program as named constants.
#
# lumo_page_script(<library> <name> [PIECE] [SCOPED] [VALUES <name>...] FILES <file>...)
#   One script of <library> ("shell" or "inject"), made of FILES (relative to
#   the folder of the calling scripts.cmake) joined in the order given. VALUES
#   are the names the script is given at run time; such a script, and one
#   marked SCOPED, is installed inside a function scope of its own
#   (shell/page_script.h), so its top-level names are not the page's.
#   PIECE marks a file that is joined into other scripts and never installed
#   alone; it is linted only inside those.
#
# lumo_embed_page_scripts(<library> NAMESPACE <ns> HEADER <path> [LOOKUP <fn>] OUT_VAR <var>)
#   Generates <path> under the generated folder, declaring `<ns>::<name>` (a
#   shell::EmbeddedScript) for each script of <library>, and the source that
#   defines them; <var> is set to that source. LOOKUP also declares
#   `std::optional<std::string_view> <fn>(std::string_view name)`.
#
# lumo_write_page_script_manifest(<file>)
#   Writes every script's files and values as JSON, for the lint.

function(lumo_page_script library name)
  cmake_parse_arguments(S "PIECE;SCOPED" "" "VALUES;FILES" ${ARGN})
  if(NOT name MATCHES "^[a-z_][a-z0-9_]*$")
    message(FATAL_ERROR "page script name '${name}' is not a C++ name")
  endif()
  if(NOT S_FILES)
    message(FATAL_ERROR "page script ${name} has no FILES")
  endif()
  get_property(names GLOBAL PROPERTY LUMO_SCRIPTS_${library})
  if(name IN_LIST names)
    message(FATAL_ERROR "page script ${library}::${name} is declared twice")
  endif()
  set(files "")
  foreach(file IN LISTS S_FILES)
    set(path "${CMAKE_CURRENT_LIST_DIR}/${file}")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "page script ${name}: no file ${path}")
    endif()
    list(APPEND files "${path}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY LUMO_SCRIPTS_${library} "${name}")
  set_property(GLOBAL APPEND PROPERTY LUMO_SCRIPT_LIBRARIES "${library}")
  set_property(GLOBAL PROPERTY LUMO_SCRIPT_${library}_${name}_FILES "${files}")
  set_property(GLOBAL PROPERTY LUMO_SCRIPT_${library}_${name}_VALUES "${S_VALUES}")
  set_property(GLOBAL PROPERTY LUMO_SCRIPT_${library}_${name}_PIECE "${S_PIECE}")
  if(S_VALUES)
    set(S_SCOPED TRUE)
  endif()
  set_property(GLOBAL PROPERTY LUMO_SCRIPT_${library}_${name}_SCOPED "${S_SCOPED}")
endfunction()

function(lumo_embed_page_scripts library)
  cmake_parse_arguments(E "" "NAMESPACE;HEADER;LOOKUP;OUT_VAR" "" ${ARGN})
  get_property(names GLOBAL PROPERTY LUMO_SCRIPTS_${library})
  set(listing "${CMAKE_BINARY_DIR}/generated/${library}_scripts_listing.cmake")
  set(content "set(NAMES \"${names}\")\n")
  set(all_files "")
  foreach(name IN LISTS names)
    get_property(files GLOBAL PROPERTY LUMO_SCRIPT_${library}_${name}_FILES)
    get_property(values GLOBAL PROPERTY LUMO_SCRIPT_${library}_${name}_VALUES)
    get_property(scoped GLOBAL PROPERTY LUMO_SCRIPT_${library}_${name}_SCOPED)
    string(APPEND content "set(FILES_${name} \"${files}\")\nset(VALUES_${name} \"${values}\")\n"
                          "set(SCOPED_${name} \"${scoped}\")\n")
    list(APPEND all_files ${files})
  endforeach()
  file(CONFIGURE OUTPUT "${listing}" CONTENT "${content}" @ONLY)
  set(out_cpp "${CMAKE_BINARY_DIR}/generated/${library}_scripts.cpp")
  set(out_h "${CMAKE_BINARY_DIR}/generated/${E_HEADER}")
  add_custom_command(
    OUTPUT "${out_cpp}" "${out_h}"
    COMMAND ${CMAKE_COMMAND} -DLISTING=${listing} -DOUT_CPP=${out_cpp} -DOUT_H=${out_h}
            -DHEADER=${E_HEADER} -DNAMESPACE=${E_NAMESPACE} -DLOOKUP=${E_LOOKUP}
            -P "${CMAKE_SOURCE_DIR}/cmake/embed_scripts.cmake"
    DEPENDS ${all_files} "${listing}" "${CMAKE_SOURCE_DIR}/cmake/embed_scripts.cmake"
    VERBATIM)
  set(${E_OUT_VAR} "${out_cpp}" PARENT_SCOPE)
endfunction()

function(lumo_write_page_script_manifest out)
  get_property(libraries GLOBAL PROPERTY LUMO_SCRIPT_LIBRARIES)
  list(REMOVE_DUPLICATES libraries)
  set(entries "")
  foreach(library IN LISTS libraries)
    get_property(names GLOBAL PROPERTY LUMO_SCRIPTS_${library})
    foreach(name IN LISTS names)
      get_property(files GLOBAL PROPERTY LUMO_SCRIPT_${library}_${name}_FILES)
      get_property(values GLOBAL PROPERTY LUMO_SCRIPT_${library}_${name}_VALUES)
      get_property(piece GLOBAL PROPERTY LUMO_SCRIPT_${library}_${name}_PIECE)
      get_property(scoped GLOBAL PROPERTY LUMO_SCRIPT_${library}_${name}_SCOPED)
      set(relative "")
      foreach(file IN LISTS files)
        file(RELATIVE_PATH path "${CMAKE_SOURCE_DIR}" "${file}")
        list(APPEND relative "\"${path}\"")
      endforeach()
      set(quoted "")
      foreach(value IN LISTS values)
        list(APPEND quoted "\"${value}\"")
      endforeach()
      list(JOIN relative ", " relative)
      list(JOIN quoted ", " quoted)
      foreach(flag IN ITEMS piece scoped)
        if(${flag})
          set(${flag} true)
        else()
          set(${flag} false)
        endif()
      endforeach()
      list(APPEND entries
           "  {\"name\": \"${library}::${name}\", \"piece\": ${piece}, \"scoped\": ${scoped}, \"values\": [${quoted}], \"files\": [${relative}]}")
    endforeach()
  endforeach()
  list(JOIN entries ",\n" entries)
  file(CONFIGURE OUTPUT "${out}" CONTENT "{\"scripts\": [\n${entries}\n]}\n" @ONLY)
endfunction()
