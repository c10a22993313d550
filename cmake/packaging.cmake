# `cpack` in a build folder makes a Debian package of the install tree,
# installed under /usr (scripts/deb-test.sh installs and removes it).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sys-digital-logic-models)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "sys_digital_logic_models maintainers <sdlm@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "digital-logic model plug-in for time-step system simulators, with the sdlm tool")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
include(CPack)
