# `cpack` (or `make package`) turns the install rules into one Debian
# package, vizozaz_<version>_<arch>.deb, for machines that install it with
# `apt install ./vizozaz_*.deb`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vizozaz)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "vizOzaz developers")
set(CPACK_PACKAGE_CONTACT "${VZ_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of an organisation's cloud drive")
# The summary is the synopsis line; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Log in with a drive account and browse the space by folder, category or
search; upload and download files and whole folders in resumable blocks;
manage entries and the recycle bin; preview documents and pictures; and
back chosen local folders up into the drive every hour.

The package holds the desktop client vizozaz, which handles vizozaz://
links, and the command-line client vizozaz-cli.")

# <name>_<version>_<arch>.deb, the architecture as dpkg names it.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VZ_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The libraries the programs link come from dpkg-shlibdeps. What Qt loads
# at run time is invisible to it: the SQLite driver of the local database,
# the multimedia back ends of the finish sound, and the CJK font every text
# is set in. Wayland sessions want Qt's Wayland platform.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt5sql5-sqlite, libqt5multimedia5-plugins, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qtwayland5")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring")

include(CPack)
