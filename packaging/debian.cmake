# What the Debian package needs beyond the installed files, by Debian's conventions: man pages
# and the changelog compressed (gzip -9n, without a time stamp), the copyright file, stripped
# binaries, the maintainer and an extended description. Included where there are man pages
# (not on Windows); CPack reads the DEB variables only when it builds a DEB.

# Contact of the package and the changelog: the team's address, for a build of one's own.
set(ZEKLOR_MAINTAINER "ZEKLOR-Entwicklerteam <zeklor-team@zeklor.example>"
    CACHE STRING "Maintainer of the Debian package: name and the team's mail address")

set(deb_dir ${CMAKE_CURRENT_BINARY_DIR}/deb)
configure_file(debian/copyright.in ${deb_dir}/copyright @ONLY)
configure_file(debian/changelog.in ${deb_dir}/changelog @ONLY)
set(deb_compressed ${deb_dir}/changelog.gz)
foreach(page zeklor zeklor-cipher zeklor-check)
  configure_file(man/${page}.1 ${deb_dir}/${page}.1 COPYONLY)
  list(APPEND deb_compressed ${deb_dir}/${page}.1.gz)
endforeach()
foreach(file ${deb_compressed})
  string(REGEX REPLACE "\\.gz$" "" plain ${file})
  add_custom_command(OUTPUT ${file} COMMAND gzip -9nkf ${plain} DEPENDS ${plain} VERBATIM)
endforeach()
add_custom_target(zeklor_compressed_docs ALL DEPENDS ${deb_compressed})

install(FILES ${deb_dir}/zeklor.1.gz ${deb_dir}/zeklor-cipher.1.gz ${deb_dir}/zeklor-check.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${deb_dir}/copyright ${deb_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_CONTACT "${ZEKLOR_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Lines of at most 72 characters: the control file indents them, and 80 is the limit.
set(CPACK_PACKAGE_DESCRIPTION
    "A batch tool of the time-and-attendance suite: one run reads the suite's
database through unixODBC (SQL Server, or an SQLite suite database for
demonstrations) and writes one fixed-width interface file for the
terminal-management system - tenants, badges, authorisation classes,
cost centres, holidays, employee status and detail, function codes,
balances, or the readers' time zones, authorisations and time plans -
or, for a download job, the update files of its badges. It logs to a
rotating run log, retries a failed export and reconnects to the database
between attempts.

Also included: zeklor-cipher, which writes and reads the encrypted form
of a settings value, and zeklor-check, which checks the records of an
interface file. Example settings, ODBC data sources and systemd units
are in /usr/share/doc/zeklor/examples.")
