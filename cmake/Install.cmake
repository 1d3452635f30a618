# cmake --install: one program folder <prefix>/lib/lumidesk holding both
# programs, Shutter.wav, version.ini and, in programfiles/Quorin/OCR, the
# outside OCR stand-ins (the program finds "programfiles" beside itself);
# the command <prefix>/bin/lumidesk; a desktop entry and icon under
# <prefix>/share. Nothing goes outside the prefix. Every user of an installed
# copy, also one who can write it, gets the settings in ~/.config/Lumidesk and
# pictures in ~/Pictures/Lumidesk. The install folder reaches the updater through the
# program itself, which records its folder when none is recorded yet.
set(lumi_appdir lib/lumidesk)

install(TARGETS Lumidesk OVUpdater RUNTIME DESTINATION ${lumi_appdir})
install(FILES ${CMAKE_SOURCE_DIR}/resources/sounds/Shutter.wav DESTINATION ${lumi_appdir})

# The installed versions, as the updater compares them with the remote list.
set(lumi_version_ini ${CMAKE_BINARY_DIR}/install/version.ini)
file(WRITE ${lumi_version_ini} "[UPDATER]\r\nUpdater.exe=1.37\r\n\r\n[FILES]\r\nLumidesk=${PROJECT_VERSION}\r\n")
install(FILES ${lumi_version_ini} DESTINATION ${lumi_appdir})

foreach(outside ocr-reader ocrassist)
  if(TARGET ${outside})
    install(TARGETS ${outside} RUNTIME DESTINATION ${lumi_appdir}/programfiles/Quorin/OCR
                               LIBRARY DESTINATION ${lumi_appdir}/programfiles/Quorin/OCR)
  endif()
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/lumidesk.svg DESTINATION share/icons/hicolor/scalable/apps)
install(CODE "set(LUMI_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/resources/desktop/lumidesk.desktop.in\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake)
