# The Windows package: a ZIP with the three programs, the examples and the manual pages as
# text files (CR LF), built by `cpack -G ZIP` in a cross build (cmake/mingw-w64.cmake).
install(TARGETS zeklor zeklor-cipher zeklor-check RUNTIME DESTINATION .)
install(FILES examples/Quorvalis.Ini.example windows/zeklor-export.cmd DESTINATION examples)

# The manual pages as plain text: groff's ASCII form without the terminal's overstriking,
# with Windows line ends.
find_program(ZEKLOR_GROFF groff)
foreach(page zeklor zeklor-cipher)
  set(text ${CMAKE_CURRENT_BINARY_DIR}/${page}.txt)
  if(ZEKLOR_GROFF)
    add_custom_command(OUTPUT ${text}
      COMMAND ${ZEKLOR_GROFF} -man -Tascii -P-cbou ${CMAKE_CURRENT_SOURCE_DIR}/man/${page}.1
              | sed "s/$/\\r/" > ${text}
      DEPENDS man/${page}.1 VERBATIM)
  else()
    message(WARNING "groff not found: the Windows package carries the manual pages' source")
    configure_file(man/${page}.1 ${text} COPYONLY)
  endif()
  list(APPEND zeklor_manual_texts ${text})
endforeach()
add_custom_target(zeklor_manual_texts ALL DEPENDS ${zeklor_manual_texts})
install(FILES ${zeklor_manual_texts} DESTINATION doc)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION doc)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zeklor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
