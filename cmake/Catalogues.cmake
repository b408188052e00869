# Compiles every translation catalogue of resources/ (<lang>.po) to a .mo file that the
# programs' resource scripts embed.
find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)
file(GLOB QUORVEL_PO_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*.po)
set(QUORVEL_MO_FILES)
foreach(po ${QUORVEL_PO_FILES})
  get_filename_component(lang ${po} NAME_WE)
  set(mo ${PROJECT_BINARY_DIR}/generated/${lang}.mo)
  add_custom_command(OUTPUT ${mo}
    COMMAND ${MSGFMT_EXECUTABLE} --check-format -o ${mo} ${po}
    DEPENDS ${po} VERBATIM)
  list(APPEND QUORVEL_MO_FILES ${mo})
endforeach()
add_custom_target(quorvel_catalogues DEPENDS ${QUORVEL_MO_FILES})
