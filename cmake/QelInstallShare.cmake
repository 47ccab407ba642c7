# Writes the desktop entry and the systemd units for the programs' installed place. Run by
# `cmake --install` (QEL_INSTALL_FOLDER and QEL_PACKAGE_RESOURCES set before) and, with
# QEL_SHARE_PACKAGE set, by QelPackageLayout.cmake for the Debian package.
#
# In:  QEL_SHARE_MAIN   the main folder as the programs will see it (without DESTDIR)
#      QEL_SHARE_TARGET where the files go: a folder, or with QEL_SHARE_PACKAGE the staging root
if(NOT DEFINED QEL_SHARE_MAIN)
  set(QEL_SHARE_MAIN "${CMAKE_INSTALL_PREFIX}/${QEL_INSTALL_FOLDER}")
  get_filename_component(QEL_SHARE_MAIN "${QEL_SHARE_MAIN}" ABSOLUTE)
  set(QEL_SHARE_TARGET "$ENV{DESTDIR}${QEL_SHARE_MAIN}/share")
endif()

set(QEL_INSTALL_BIN "${QEL_SHARE_MAIN}/Bin")
if(QEL_SHARE_PACKAGE)
  set(QEL_DESKTOP_ICON qel-lintrel)
  set(QEL_DEFAULT_DEST "/var/opt/${QEL_INSTALL_FOLDER}/Export")
  set(QEL_UNIT_DEFAULTS /etc/default/qel-lintrel-extract)
  set(QEL_UNIT_GROUP "Group=qel-lintrel\n")
  set(lDesktop "${QEL_SHARE_TARGET}/usr/share/applications")
  set(lUnits "${QEL_SHARE_TARGET}/lib/systemd/system")
  set(lDefaults "${QEL_SHARE_TARGET}/etc/default/qel-lintrel-extract")
else()
  set(QEL_DESKTOP_ICON "${QEL_SHARE_MAIN}/share/qel-lintrel.svg")
  set(QEL_DEFAULT_DEST "${QEL_SHARE_MAIN}/Export")
  set(QEL_UNIT_DEFAULTS "${QEL_SHARE_MAIN}/share/qel-lintrel-extract.default")
  set(QEL_UNIT_GROUP "")
  set(lDesktop "${QEL_SHARE_TARGET}")
  set(lUnits "${QEL_SHARE_TARGET}")
  set(lDefaults "${QEL_SHARE_TARGET}/qel-lintrel-extract.default")
endif()

foreach(lFile IN ITEMS "${lDesktop}/qel-lintrel.desktop" "${lUnits}/qel-lintrel-extract.service"
                       "${lUnits}/qel-lintrel-extract.timer")
  get_filename_component(lName "${lFile}" NAME)
  message(STATUS "Installing: ${lFile}")
  configure_file("${QEL_PACKAGE_RESOURCES}/${lName}.in" "${lFile}" @ONLY)
endforeach()
# The defaults file is the administrator's: an existing one stays as it is.
if(NOT EXISTS "${lDefaults}")
  message(STATUS "Installing: ${lDefaults}")
  configure_file("${QEL_PACKAGE_RESOURCES}/qel-lintrel-extract.default" "${lDefaults}" COPYONLY)
endif()
