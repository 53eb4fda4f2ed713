# Prints "VERSION COMPATIBLE" as find_package(NAME REQUEST) would judge the
# package version file FILE:
#
#   cmake -DREQUEST=2.1 -DFILE=.../SonatrixConfigVersion.cmake -P package-version.cmake
set(PACKAGE_FIND_VERSION ${REQUEST})
string(REPLACE "." ";" parts "${REQUEST}.0.0.0")
list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)
list(GET parts 2 PACKAGE_FIND_VERSION_PATCH)
include(${FILE})
if(NOT PACKAGE_VERSION_COMPATIBLE)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${PACKAGE_VERSION} ${PACKAGE_VERSION_COMPATIBLE}")
