# Run by cpack on the staged files, after its own strip: also drops the sections that only
# name the compiler and the build, as Debian's own packaging tools do.
file(GLOB_RECURSE binaries "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(binary IN LISTS binaries)
  execute_process(COMMAND ${CPACK_WRENIX_STRIP} --remove-section=.comment --remove-section=.note ${binary}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
