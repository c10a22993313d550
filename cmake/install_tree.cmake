# The install tree:
#   bin/sdlm
#   lib/libsys_digital_logic_models.so{,.1,.1.0.0}      the plug-in (SONAME .so.1)
#   lib/libsdlm_host.a                                   the reference host core
#   lib/sys_digital_logic_models/sdlm_fmu_runtime.so     what sdlm fmu packs (when built with libzip)
#   lib/cmake/sys_digital_logic_models/                  find_package(sys_digital_logic_models CONFIG)
#   lib/pkgconfig/sys_digital_logic_models.pc
#   include/sys_digital_logic_models/host_interface.h    the C surface
#   include/sys_digital_logic_models/sdlm/*.hpp          the host core's headers
#   share/sys_digital_logic_models/examples/             the example benches
#   share/sdlm/sdlm_synth.ys                             the synthesis script of sdlm synth (with nlohmann-json)
#   share/man/man1/sdlm.1
include(CMakePackageConfigHelpers)

set(SDLM_PACKAGE_NAME sys_digital_logic_models)
set(SDLM_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/${SDLM_PACKAGE_NAME})
set(SDLM_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/${SDLM_PACKAGE_NAME})

# The C header alone, for hosts that load the plug-in themselves.
add_library(sdlm_headers INTERFACE)
target_include_directories(sdlm_headers INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

set_target_properties(sdlm_headers PROPERTIES EXPORT_NAME headers)
set_target_properties(sys_digital_logic_models PROPERTIES EXPORT_NAME library)
set_target_properties(sdlm_host PROPERTIES EXPORT_NAME host)

install(TARGETS sdlm EXPORT sdlm_targets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS sys_digital_logic_models EXPORT sdlm_targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS sdlm_host EXPORT sdlm_targets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} ${CMAKE_INSTALL_INCLUDEDIR}/${SDLM_PACKAGE_NAME})
install(TARGETS sdlm_headers EXPORT sdlm_targets)
if(SDLM_FMU_EXPORT)
    install(TARGETS sdlm_fmu_runtime LIBRARY DESTINATION ${SDLM_FMU_RUNTIME_INSTALL_DIR})
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/sys_digital_logic_models
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The headers of the host core (sdlm_host), not those of the bench runner.
install(FILES
    ${PROJECT_SOURCE_DIR}/host/include/sdlm/library.hpp
    ${PROJECT_SOURCE_DIR}/host/include/sdlm/element.hpp
    ${PROJECT_SOURCE_DIR}/host/include/sdlm/catalogue.hpp
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${SDLM_PACKAGE_NAME}/sdlm)

install(EXPORT sdlm_targets
    NAMESPACE ${SDLM_PACKAGE_NAME}::
    FILE ${SDLM_PACKAGE_NAME}-targets.cmake
    DESTINATION ${SDLM_INSTALL_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/package-config.cmake.in
    ${PROJECT_BINARY_DIR}/${SDLM_PACKAGE_NAME}-config.cmake
    INSTALL_DESTINATION ${SDLM_INSTALL_CMAKE_DIR}
    PATH_VARS SDLM_INSTALL_DATA_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/${SDLM_PACKAGE_NAME}-config-version.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/${SDLM_PACKAGE_NAME}-config.cmake
    ${PROJECT_BINARY_DIR}/${SDLM_PACKAGE_NAME}-config-version.cmake
    DESTINATION ${SDLM_INSTALL_CMAKE_DIR})

# pkg-config: prefix from the file's own place, so a moved tree still answers.
file(RELATIVE_PATH SDLM_PKGCONFIG_TO_PREFIX
    ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(${CMAKE_CURRENT_LIST_DIR}/sys_digital_logic_models.pc.in
    ${PROJECT_BINARY_DIR}/${SDLM_PACKAGE_NAME}.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${SDLM_PACKAGE_NAME}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
    DESTINATION ${SDLM_INSTALL_DATA_DIR}/examples)

# The man page is made from sdlm's own help texts, so it says what they say.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/sdlm.1
    COMMAND ${CMAKE_COMMAND} -DSDLM=$<TARGET_FILE:sdlm> -DOUTPUT=${PROJECT_BINARY_DIR}/sdlm.1
            -DVERSION=${PROJECT_VERSION} -P ${CMAKE_CURRENT_LIST_DIR}/make_man_page.cmake
    DEPENDS sdlm ${CMAKE_CURRENT_LIST_DIR}/make_man_page.cmake
    COMMENT "Writing the sdlm man page")
add_custom_target(sdlm_man_page ALL DEPENDS ${PROJECT_BINARY_DIR}/sdlm.1)
install(FILES ${PROJECT_BINARY_DIR}/sdlm.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
