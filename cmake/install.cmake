# Installation and the Debian package, both from the build configuration:
#   cmake --install build [--prefix /usr]      the program, its desktop entry and icon
#   cd build && cpack -G DEB                   a .deb of the same
# The program is installed as "mainBinaryName"; the desktop entry is written
# from the "bundle"."linux"."deb"."desktopTemplate" file ({{name}}, {{exec}},
# {{icon}} filled in) as {identifier}.desktop; the bundle icon goes into the
# hicolor theme as {identifier}.png. Only the program target installs
# anything: the test programs stay in the build tree.
include(GNUInstallDirs)

set(LUMO_DEB_MAINTAINER "" CACHE STRING
    "Maintainer field of the Debian package (default: the product's name)")

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${LUMO_BUILD_CONFIG}")
file(READ "${LUMO_BUILD_CONFIG}" lumo_build_text)
get_filename_component(lumo_build_dir "${LUMO_BUILD_CONFIG}" DIRECTORY)

# lumo_build_value(<var> <key>...): a text of the build configuration; an
# error names the missing key.
function(lumo_build_value var)
  string(JSON value ERROR_VARIABLE error GET "${lumo_build_text}" ${ARGN})
  if(error)
    string(REPLACE ";" "." key "${ARGN}")
    message(FATAL_ERROR "${LUMO_BUILD_CONFIG}: no \"${key}\": ${error}")
  endif()
  set(${var} "${value}" PARENT_SCOPE)
endfunction()

lumo_build_value(lumo_product_name productName)
lumo_build_value(lumo_identifier identifier)
lumo_build_value(lumo_version version)
lumo_build_value(lumo_binary_name mainBinaryName)
lumo_build_value(lumo_bundle_icon bundle icon 0)
lumo_build_value(lumo_desktop_template bundle linux deb desktopTemplate)
get_filename_component(lumo_bundle_icon "${lumo_bundle_icon}" ABSOLUTE BASE_DIR "${lumo_build_dir}")
get_filename_component(lumo_desktop_template "${lumo_desktop_template}" ABSOLUTE BASE_DIR "${lumo_build_dir}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${lumo_desktop_template}")

set(lumo_deb_depends "")
string(JSON depends_count ERROR_VARIABLE depends_error LENGTH "${lumo_build_text}" bundle linux deb depends)
if(NOT depends_error AND depends_count GREATER 0)
  math(EXPR last "${depends_count} - 1")
  foreach(index RANGE ${last})
    string(JSON dependency GET "${lumo_build_text}" bundle linux deb depends ${index})
    list(APPEND lumo_deb_depends "${dependency}")
  endforeach()
endif()
list(JOIN lumo_deb_depends ", " lumo_deb_depends)

set_target_properties(lumo-orbitdesk PROPERTIES OUTPUT_NAME "${lumo_binary_name}")
install(TARGETS lumo-orbitdesk RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# GTK names a window's class after the program: its file name with the first
# letter in upper case (WM_CLASS "lumo-orbitdesk", "Lumo-orbitdesk"); the
# desktop matches windows to the entry by it.
string(SUBSTRING "${lumo_binary_name}" 0 1 first_letter)
string(SUBSTRING "${lumo_binary_name}" 1 -1 other_letters)
string(TOUPPER "${first_letter}" first_letter)
set(lumo_wm_class "${first_letter}${other_letters}")

# Written at install time, so that Exec names the program where the install
# (its prefix, whatever --prefix says) puts it.
set(lumo_desktop_entry_name "${lumo_identifier}.desktop")
foreach(kind BINDIR DATADIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(lumo_install_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(lumo_install_${kind} "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
install(CODE "
  file(READ \"${lumo_desktop_template}\" entry)
  string(REPLACE \"{{name}}\" \"${lumo_product_name}\" entry \"\${entry}\")
  string(REPLACE \"{{exec}}\" \"${lumo_install_BINDIR}/${lumo_binary_name}\" entry \"\${entry}\")
  string(REPLACE \"{{icon}}\" \"${lumo_identifier}\" entry \"\${entry}\")
  if(NOT entry MATCHES \"(^|\\n)StartupWMClass=\")
    if(NOT entry MATCHES \"\\n\$\")
      string(APPEND entry \"\\n\")
    endif()
    string(APPEND entry \"StartupWMClass=${lumo_wm_class}\\n\")
  endif()
  set(entry_dir \"\$ENV{DESTDIR}${lumo_install_DATADIR}/applications\")
  message(STATUS \"Installing: \${entry_dir}/${lumo_desktop_entry_name}\")
  file(MAKE_DIRECTORY \"\${entry_dir}\")
  file(WRITE \"\${entry_dir}/${lumo_desktop_entry_name}\" \"\${entry}\")
")
install(FILES "${lumo_bundle_icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/512x512/apps"
        RENAME "${lumo_identifier}.png")

string(TOLOWER "${lumo_product_name}" lumo_package_name)
string(REGEX REPLACE "[^a-z0-9.+-]" "-" lumo_package_name "${lumo_package_name}")
set(CPACK_PACKAGE_NAME "${lumo_package_name}")
set(CPACK_PACKAGE_VERSION "${lumo_version}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${lumo_product_name} as a desktop application")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${lumo_deb_depends}")
# Adds the packages of the libraries the program links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "web")
if(LUMO_DEB_MAINTAINER)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LUMO_DEB_MAINTAINER}")
else()
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${lumo_product_name}")
endif()
include(CPack)

if(LUMO_BUILD_TESTS)
  # Installs into a temporary folder and checks what landed there.
  add_test(NAME install_layout
    COMMAND bash "${CMAKE_SOURCE_DIR}/tests/install_check.sh" "${CMAKE_BINARY_DIR}"
            "${lumo_identifier}" "${lumo_product_name}" "${lumo_binary_name}" "${lumo_wm_class}")
  set_tests_properties(install_layout PROPERTIES LABELS install TIMEOUT 300)
endif()
