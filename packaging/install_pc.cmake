# SPDX-License-Identifier: GPL-3.0-or-later
# Writes linkwire.pc for the prefix of this installation (a package installs
# to /usr whatever the build was configured with); run by `cmake --install`.
set(PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
configure_file("${PC_SOURCE}" "${PC_BINARY}" @ONLY)
file(INSTALL "${PC_BINARY}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${PC_LIBDIR}/pkgconfig")
