# Installation and the Debian package.
#
# `cmake --install build --prefix P` lays out the installation's main folder P/qel-lintrel:
# Bin with both programs, the standard folders the folder catalogue expects beside Bin (empty,
# the programs fill them), and share/ with the icon, a desktop entry and systemd units written
# for that place (to copy where wanted). Any prefix the user may write to serves, root is
# needed only for system folders.
#
# `cpack` (scripts/package) installs the same into a staging folder below /opt and then moves
# it into the places of a Debian system (QelPackageLayout.cmake): the writable folders to
# /var/opt/qel-lintrel, reached from /opt/qel-lintrel through relative links, the desktop entry
# and icon to /usr/share, the units to /lib/systemd/system, their settings to /etc/default.

set(QEL_INSTALL_FOLDER qel-lintrel)
# The standard folders below the main folder that the programs write (every folder of the
# catalogue but Bin; the Common folder lies elsewhere), top level first.
set(QEL_INSTALL_WRITABLE Data Tmp Backup Archive ZIP Export Log Update Download SQL Validation Mail)
set(QEL_INSTALL_WRITABLE_SUB Validation/Reasons Validation/Results)
set(QEL_PACKAGE_RESOURCES ${PROJECT_SOURCE_DIR}/resources/package)

install(TARGETS Qel_Lintrel Qel_Lintrel_Extract RUNTIME DESTINATION ${QEL_INSTALL_FOLDER}/Bin)
foreach(lFolder IN LISTS QEL_INSTALL_WRITABLE QEL_INSTALL_WRITABLE_SUB)
  install(DIRECTORY DESTINATION ${QEL_INSTALL_FOLDER}/${lFolder})
endforeach()
install(FILES ${QEL_PACKAGE_RESOURCES}/qel-lintrel.svg DESTINATION ${QEL_INSTALL_FOLDER}/share)
# The desktop entry and the units name the programs by their installed place, known only when
# installing (--prefix).
install(CODE "set(QEL_INSTALL_FOLDER \"${QEL_INSTALL_FOLDER}\")
set(QEL_PACKAGE_RESOURCES \"${QEL_PACKAGE_RESOURCES}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QelInstallShare.cmake)

# --- the Debian package ---------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qel-lintrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrova")
set(CPACK_PACKAGE_CONTACT "Kestrova <support@kestrova.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Qel Lintrel: copies registered documents out of a Firebird application")
set(CPACK_PACKAGE_DESCRIPTION
    "Copies every document a business application registered in its Firebird database since a
date into a folder of the user's choice, under names that carry the document's ID, never
overwriting. The window program Qel_Lintrel and the headless Qel_Lintrel_Extract for scheduled
runs (systemd units installed disabled).")
set(CPACK_PACKAGING_INSTALL_PREFIX /opt)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps; named here is what is loaded at run
# time: the embedded Firebird engine (libfbclient opens plugins/libEngine12.so), Qt's platform
# plugins for the window, and what the maintainer scripts call (addgroup, setfacl).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "firebird3.0-server-core, qt6-qpa-plugins, adduser, acl")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${QEL_PACKAGE_RESOURCES}/postinst ${QEL_PACKAGE_RESOURCES}/prerm
    ${QEL_PACKAGE_RESOURCES}/postrm ${QEL_PACKAGE_RESOURCES}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/QelPackageLayout.cmake)
# Read by QelPackageLayout.cmake.
set(CPACK_QEL_INSTALL_FOLDER ${QEL_INSTALL_FOLDER})
set(CPACK_QEL_INSTALL_WRITABLE ${QEL_INSTALL_WRITABLE})
set(CPACK_QEL_PACKAGE_RESOURCES ${QEL_PACKAGE_RESOURCES})
set(CPACK_QEL_SHARE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QelInstallShare.cmake)
include(CPack)
