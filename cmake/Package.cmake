# `make deb`: a Debian package of what `cmake --install` puts in place, built
# by CPack with the prefix /usr. The libraries it needs are found from the
# program's links (dpkg-shlibdeps); the Qt platform plugins are loaded at run
# time, so their package is named by hand.
include(GNUInstallDirs)

set(RORUR_DEB_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/rorur)
set(rorur_changelog_gz ${PROJECT_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${rorur_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/debian
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/data/debian/changelog > ${rorur_changelog_gz}
  DEPENDS ${PROJECT_SOURCE_DIR}/data/debian/changelog
  COMMENT "Compressing the package's changelog")
add_custom_target(rorur_deb_changelog ALL DEPENDS ${rorur_changelog_gz})
install(FILES ${rorur_changelog_gz} ${PROJECT_SOURCE_DIR}/data/debian/copyright DESTINATION ${RORUR_DEB_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rorur)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Rorur developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compact and fast POP3/SMTP mail client")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Rorur checks one or many POP3 accounts, lists new mail with its first
lines, downloads or deletes marked messages on the next update, reads MIME
mail in every character set, composes replies and forwards with
attachments, and sends by SMTP with authentication, TLS and OAuth 2.0.
A batch program and a user timer check mail without the window.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Rorur developers <rorur-devel@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "sound-theme-freedesktop, gnome-keyring | kwalletmanager")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Installed with DESTDIR, so that the .desktop file and the timer's service
# name /usr/bin/rorur and not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/deb)
include(CPack)
