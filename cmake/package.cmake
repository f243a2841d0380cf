# A quick Debian package of the install for local use: `cpack` in the build folder makes
# brindle_VERSION_ARCH.deb, its library dependencies found by dpkg-shlibdeps and the binaries
# stripped. The package to ship comes from debian/ (scripts/package.sh); both pack the same
# install rules, and the fields below are read from debian/control so the two agree.
file(READ ${PROJECT_SOURCE_DIR}/debian/control control)
function(control_field name out)
  string(REGEX MATCH "\n${name}: ([^\n]*(\n [^\n]*)*)" match "${control}")
  set(value "${CMAKE_MATCH_1}")
  # Substitution variables are dpkg-buildpackage's; CPack finds the libraries itself.
  string(REGEX REPLACE "\\$\\{[^}]*\\}, *" "" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
control_field(Maintainer CPACK_PACKAGE_CONTACT)
control_field(Section CPACK_DEBIAN_PACKAGE_SECTION)
control_field(Priority CPACK_DEBIAN_PACKAGE_PRIORITY)
control_field(Homepage CPACK_PACKAGE_HOMEPAGE_URL)
control_field(Depends CPACK_DEBIAN_PACKAGE_DEPENDS)
control_field(Recommends CPACK_DEBIAN_PACKAGE_RECOMMENDS)
control_field(Description description)
string(REGEX MATCH "^[^\n]*" CPACK_PACKAGE_DESCRIPTION_SUMMARY "${description}")
string(REGEX REPLACE "^[^\n]*\n" "" CPACK_PACKAGE_DESCRIPTION "${description}")
string(REGEX REPLACE "(^|\n) " "\\1" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")

set(CPACK_PACKAGE_NAME brindle)
set(CPACK_PACKAGE_VENDOR "The Brindle developers")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_GENERATOR DEB)
include(CPack)
