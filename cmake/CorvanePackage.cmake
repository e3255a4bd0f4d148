# The Debian package: cpack -G DEB in the build folder writes corvane_VERSION_ARCH.deb.
set(CPACK_PACKAGE_NAME "corvane")
set(CPACK_PACKAGE_VENDOR "Varnholt")
set(CPACK_PACKAGE_CONTACT "Varnholt <${CORVANE_SUPPORT_ADDRESS}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "extract the metadata of many files at once")
set(CPACK_PACKAGE_DESCRIPTION "Corvane pulls the metadata out of many files at once, with ExifTool, and saves
it as text files or spreadsheet workbooks (Excel 97-2003 and 2007+). A window
builds the list of files and the choices; corvane-extract does the same from
the command line for scripts and large batches.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://corvane.example/")
# The libraries the programs link, as dpkg-shlibdeps finds them, and ExifTool, which
# does the reading.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window also needs a Qt platform plugin.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libimage-exiftool-perl, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, bash-completion")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR "DEB")
include(CPack)
