# Runs at install time: the desktop entry names the installed program by its
# final path (without DESTDIR), so launchers find it whatever their PATH is.
set(LUMI_EXEC "${CMAKE_INSTALL_PREFIX}/lib/lumidesk/Lumidesk")
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/lumidesk.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${LUMI_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")

# The command a user types: a link to the program, whose folder the program
# finds through /proc/self/exe.
set(link "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/lumidesk")
message(STATUS "Installing: ${link}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
file(REMOVE "${link}")
file(CREATE_LINK "../lib/lumidesk/Lumidesk" "${link}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")
