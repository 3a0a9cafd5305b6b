# Headers are included by folder and name ("term/grid.hpp"). Exporting the folders' parent
# (src/) as the include path would let code that links one library include every other one,
# so each library exports a directory of its own in the build tree, holding a single link,
# named like the folder, to the folder: a header of a library not linked is not found. The
# build tree mirrors the source tree, so the linked paths still hold /src/ for clang-tidy's
# header filter. BASE is the directory the folder's path is counted from ("e2e/harness" in
# tests/).
function(wrenix_export_folder target base)
  file(RELATIVE_PATH folder ${base} ${CMAKE_CURRENT_SOURCE_DIR})
  set(include_dir ${CMAKE_CURRENT_BINARY_DIR}/include)
  cmake_path(GET folder PARENT_PATH parent)
  file(MAKE_DIRECTORY ${include_dir}/${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_dir}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${include_dir})
endfunction()
