# CPack's pre-build step for the Debian package: turns the installation staged below
# /opt/qel-lintrel into the layout of a Debian system before the package is made.
# - The folders the programs write move to /var/opt/qel-lintrel; relative links in their old
#   places lead there, so the folder catalogue finds them beside Bin as ever.
# - The machine-wide Common folder of the family (/var/lib/Kestrova/qel_lumo) is created.
# - The desktop entry and the icon go to /usr/share, the units to /lib/systemd/system, their
#   settings to /etc/default; /usr/bin gets links to both programs.
# Owner group and modes of the writable folders are set by the postinst script.
set(lStage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
set(lMain "/opt/${CPACK_QEL_INSTALL_FOLDER}")
set(lVar "/var/opt/${CPACK_QEL_INSTALL_FOLDER}")
if(NOT IS_DIRECTORY "${lStage}${lMain}/Bin")
  message(FATAL_ERROR "QelPackageLayout: no staged installation in ${lStage}${lMain}")
endif()

file(MAKE_DIRECTORY "${lStage}${lVar}")
foreach(lFolder IN LISTS CPACK_QEL_INSTALL_WRITABLE)
  file(RENAME "${lStage}${lMain}/${lFolder}" "${lStage}${lVar}/${lFolder}")
  file(CREATE_LINK "../..${lVar}/${lFolder}" "${lStage}${lMain}/${lFolder}" SYMBOLIC)
endforeach()
file(MAKE_DIRECTORY "${lStage}/var/lib/Kestrova/qel_lumo")

file(REMOVE_RECURSE "${lStage}${lMain}/share")
file(MAKE_DIRECTORY "${lStage}/usr/share/icons/hicolor/scalable/apps" "${lStage}/usr/bin")
file(COPY_FILE "${CPACK_QEL_PACKAGE_RESOURCES}/qel-lintrel.svg"
     "${lStage}/usr/share/icons/hicolor/scalable/apps/qel-lintrel.svg")
foreach(lProgram IN ITEMS Qel_Lintrel Qel_Lintrel_Extract)
  file(CREATE_LINK "${lMain}/Bin/${lProgram}" "${lStage}/usr/bin/${lProgram}" SYMBOLIC)
endforeach()

set(QEL_SHARE_PACKAGE ON)
set(QEL_SHARE_MAIN "${lMain}")
set(QEL_SHARE_TARGET "${lStage}")
set(QEL_INSTALL_FOLDER "${CPACK_QEL_INSTALL_FOLDER}")
set(QEL_PACKAGE_RESOURCES "${CPACK_QEL_PACKAGE_RESOURCES}")
include("${CPACK_QEL_SHARE_SCRIPT}")
