# Installation and the Debian package, both from the build configuration:
#   cmake --install build [--prefix /usr]      the program, its desktop entry, icons, metainfo
#   cd build && cpack -G DEB                   a .deb of the same
# The program is installed as "mainBinaryName"; the desktop entry is written
# from the "bundle"."linux"."deb"."desktopTemplate" file ({{name}}, {{exec}},
# {{icon}} filled in) as {identifier}.desktop; the bundle icon, scaled to the
# sizes a desktop asks for, goes into the hicolor theme as {identifier}.png;
# the software centres' description is {identifier}.metainfo.xml. Only the
# program target installs anything: the test programs stay in the build tree.
include(GNUInstallDirs)

set(LUMO_DEB_MAINTAINER "" CACHE STRING
    "Maintainer field of the Debian package, \"Name <e-mail>\" (default: \"<product> maintainer <maintainer@example.org>\")")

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
# What the application configuration says of the site and the tray, for the
# package's description and what it recommends. A broken lumo.json is left to
# the build's own check of the documents, which names the place.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${LUMO_APP_CONFIG}")
file(READ "${LUMO_APP_CONFIG}" lumo_app_text)
string(JSON lumo_site_url ERROR_VARIABLE url_error GET "${lumo_app_text}" windows 0 url)
if(url_error)
  set(lumo_site_url "")
endif()
string(JSON lumo_tray_on ERROR_VARIABLE tray_error GET "${lumo_app_text}" system_tray linux)
if(tray_error)
  set(lumo_tray_on OFF)
endif()
string(REGEX REPLACE "^[a-zA-Z][a-zA-Z0-9+.-]*://([^/:?#]*).*$" "\\1" lumo_site_host "${lumo_site_url}")
if(lumo_site_host STREQUAL "" OR lumo_site_host STREQUAL lumo_site_url)
  set(lumo_summary "Desktop application for its web site")
  set(lumo_site_phrase "its web site")
else()
  set(lumo_summary "Desktop application for ${lumo_site_host}")
  set(lumo_site_phrase "the web site ${lumo_site_host}")
endif()
set(lumo_description "${lumo_product_name} shows ${lumo_site_phrase} in a desktop window of its own, \
with its own menu entry and icon, the site's notifications on the desktop and downloads \
into the user's folders.")
# Debian wants the extended description in lines of at most 80 characters.
string(REGEX MATCHALL "[^ ]+" words "${lumo_description}")
set(lumo_deb_description "")
set(line "")
foreach(word IN LISTS words)
  string(LENGTH "${line} ${word}" length)
  if(line STREQUAL "")
    set(line "${word}")
  elseif(length GREATER 72)
    string(APPEND lumo_deb_description "${line}\n")
    set(line "${word}")
  else()
    string(APPEND line " ${word}")
  endif()
endforeach()
string(APPEND lumo_deb_description "${line}")

# The bundle icon at the sizes the desktop's icon theme asks for, scaled when
# the program is built (tools/scale_icon.cpp, gdk-pixbuf).
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
add_executable(scale_icon "${CMAKE_SOURCE_DIR}/tools/scale_icon.cpp")
target_compile_options(scale_icon PRIVATE ${LUMO_WARNINGS})
target_link_libraries(scale_icon PRIVATE PkgConfig::GDK_PIXBUF)
set(lumo_icon_sizes 48 64 128 256 512)
set(lumo_icon_files "")
foreach(size IN LISTS lumo_icon_sizes)
  set(icon "${CMAKE_BINARY_DIR}/icons/${size}x${size}/${lumo_identifier}.png")
  add_custom_command(
    OUTPUT "${icon}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/icons/${size}x${size}"
    COMMAND scale_icon "${lumo_bundle_icon}" ${size} "${icon}"
    DEPENDS scale_icon "${lumo_bundle_icon}"
    VERBATIM)
  list(APPEND lumo_icon_files "${icon}")
  install(FILES "${icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
add_custom_target(lumo_icons ALL DEPENDS ${lumo_icon_files})

# The software centres' entry (AppStream): who the application is and which
# desktop entry starts it.
function(lumo_xml_text var text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
lumo_xml_text(xml_name "${lumo_product_name}")
lumo_xml_text(xml_summary "${lumo_summary}")
lumo_xml_text(xml_description "${lumo_description}")
lumo_xml_text(xml_identifier "${lumo_identifier}")
lumo_xml_text(xml_binary "${lumo_binary_name}")
set(lumo_metainfo "${CMAKE_BINARY_DIR}/${lumo_identifier}.metainfo.xml")
file(WRITE "${lumo_metainfo}" "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<component type=\"desktop-application\">
  <id>${xml_identifier}</id>
  <metadata_license>FSFAP</metadata_license>
  <name>${xml_name}</name>
  <summary>${xml_summary}</summary>
  <description>
    <p>${xml_description}</p>
  </description>
  <launchable type=\"desktop-id\">${xml_identifier}.desktop</launchable>
  <provides>
    <binary>${xml_binary}</binary>
  </provides>
</component>
")
install(FILES "${lumo_metainfo}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# The program's manual page: what it shows, and that it takes no options.
string(TOUPPER "${lumo_binary_name}" man_title)
string(REPLACE "-" "\\-" man_name "${lumo_binary_name}")
string(REPLACE "-" "\\-" man_summary "${lumo_summary}")
string(REPLACE "\\" "\\e" man_description "${lumo_description}")
string(REPLACE "-" "\\-" man_description "${man_description}")
set(lumo_man_source "${CMAKE_BINARY_DIR}/man/${lumo_binary_name}.1")
set(lumo_man_page "${lumo_man_source}.gz")
file(WRITE "${lumo_man_source}" ".TH ${man_title} 1 \"\" \"${lumo_product_name} ${lumo_version}\"
.SH NAME
${man_name} \\- ${man_summary}
.SH SYNOPSIS
.B ${man_name}
.SH DESCRIPTION
\\&${man_description}
.PP
It takes no options: what it shows and how is compiled in when it is built.
")
add_custom_command(
  OUTPUT "${lumo_man_page}"
  COMMAND gzip -9nkf "${lumo_man_source}"
  DEPENDS "${lumo_man_source}"
  VERBATIM)
add_custom_target(lumo_man_page ALL DEPENDS "${lumo_man_page}")
install(FILES "${lumo_man_page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

string(TOLOWER "${lumo_product_name}" lumo_package_name)
string(REGEX REPLACE "[^a-z0-9.+-]" "-" lumo_package_name "${lumo_package_name}")
set(CPACK_PACKAGE_NAME "${lumo_package_name}")
set(CPACK_PACKAGE_VERSION "${lumo_version}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${lumo_summary}")
set(CPACK_PACKAGE_DESCRIPTION "${lumo_deb_description}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${lumo_deb_depends}")
# Adds the packages of the libraries the program links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Downloads go into the user's download folder, which the desktop's user
# folders file names; the tray needs the indicator library, loaded at run
# time.
set(lumo_deb_recommends "xdg-user-dirs")
if(lumo_tray_on)
  string(APPEND lumo_deb_recommends ", libayatana-appindicator3-1")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${lumo_deb_recommends}")
set(CPACK_DEBIAN_PACKAGE_SECTION "web")
if(LUMO_DEB_MAINTAINER)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LUMO_DEB_MAINTAINER}")
else()
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${lumo_product_name} maintainer <maintainer@example.org>")
endif()
include(CPack)

if(LUMO_BUILD_TESTS)
  # Installs into a temporary folder and checks what landed there.
  add_test(NAME install_layout
    COMMAND bash "${CMAKE_SOURCE_DIR}/tests/install_check.sh" "${CMAKE_BINARY_DIR}"
            "${lumo_identifier}" "${lumo_product_name}" "${lumo_binary_name}" "${lumo_wm_class}")
  set_tests_properties(install_layout PROPERTIES LABELS install TIMEOUT 300)
endif()
