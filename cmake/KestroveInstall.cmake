# Install rules: the library, the public headers (include/Kestrove and the
# generated Version.h; the codec under src/ stays private), the CMake package
# and a pkg-config file.
include(CMakePackageConfigHelpers)

set(KESTROVE_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Kestrove"
    CACHE STRING "Where KestroveConfig.cmake is installed, relative to the prefix")
mark_as_advanced(KESTROVE_INSTALL_CMAKEDIR)

install(TARGETS Kestrove EXPORT KestroveTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Kestrove_Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Kestrove_Runtime
          NAMELINK_COMPONENT Kestrove_Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Kestrove_Development
)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/Kestrove
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT Kestrove_Development
  FILES_MATCHING PATTERN "*.h"
)
install(FILES ${PROJECT_BINARY_DIR}/include/Kestrove/Version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Kestrove
  COMPONENT Kestrove_Development
)

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/KestroveConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KestroveConfig.cmake
  INSTALL_DESTINATION ${KESTROVE_INSTALL_CMAKEDIR}
)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/KestroveConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion
)
install(FILES
  ${PROJECT_BINARY_DIR}/KestroveConfig.cmake
  ${PROJECT_BINARY_DIR}/KestroveConfigVersion.cmake
  DESTINATION ${KESTROVE_INSTALL_CMAKEDIR}
  COMPONENT Kestrove_Development
)
install(EXPORT KestroveTargets
  NAMESPACE Kestrove::
  DESTINATION ${KESTROVE_INSTALL_CMAKEDIR}
  COMPONENT Kestrove_Development
)

# The .pc file is written at install time, so that its prefix is the one
# actually installed to (`cmake --install --prefix` included).
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(kestrove_pc_libdir "${CMAKE_INSTALL_LIBDIR}")
else()
  set(kestrove_pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(kestrove_pc_includedir "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(kestrove_pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# Export.h needs KESTROVE_STATIC to leave dllimport out of a static build.
if(BUILD_SHARED_LIBS)
  set(kestrove_pc_cflags "")
else()
  set(kestrove_pc_cflags " -DKESTROVE_STATIC")
endif()
install(CODE "
  set(KESTROVE_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(KESTROVE_PC_LIBDIR [[${kestrove_pc_libdir}]])
  set(KESTROVE_PC_INCLUDEDIR [[${kestrove_pc_includedir}]])
  set(KESTROVE_PC_CFLAGS [[${kestrove_pc_cflags}]])
  set(PROJECT_VERSION [[${PROJECT_VERSION}]])
  configure_file([[${CMAKE_CURRENT_LIST_DIR}/kestrove.pc.in]]
                 [[${PROJECT_BINARY_DIR}/kestrove.pc]] @ONLY)
" COMPONENT Kestrove_Development)
install(FILES ${PROJECT_BINARY_DIR}/kestrove.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT Kestrove_Development
)
