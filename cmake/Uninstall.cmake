# Removes what `cmake --install` put in place, as listed in its manifest:
#     cmake -DMANIFEST=build/install_manifest.txt -P cmake/Uninstall.cmake
# Folders that end up empty are left alone: they may be shared (bin, share).
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: no install manifest '${MANIFEST}' (run the install first)")
endif()
file(STRINGS "${MANIFEST}" installed)
foreach(file IN LISTS installed)
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
  endif()
endforeach()
