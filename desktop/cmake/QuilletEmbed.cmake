# Build-time data linked as read-only bytes through an assembler .incbin, so
# large inputs cost no compile time.

# quillet_embed_binary(<target> <symbol> <file>): defines <symbol>_begin and
# <symbol>_end around the bytes of <file>.
function(quillet_embed_binary target symbol file)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/embed/${symbol}.S")
  if(WIN32)
    set(section ".section .rdata,\"dr\"")
    set(stack_note "")
  else()
    set(section ".section .rodata.${symbol},\"a\",@progbits")
    set(stack_note ".section .note.GNU-stack,\"\",@progbits")
  endif()
  file(CONFIGURE OUTPUT "${asm}" CONTENT "\
  ${section}
  .balign 16
  .globl ${symbol}_begin
${symbol}_begin:
  .incbin \"${file}\"
  .globl ${symbol}_end
${symbol}_end:
  .byte 0
  ${stack_note}
")
  target_sources(${target} PRIVATE "${asm}")
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${file}")
endfunction()

# quillet_add_asset_table(<target> DIST <dir> FUNCTION <qualified name>):
# packs <dir> at build time and adds an object library whose <qualified name>()
# returns the table. Re-packing is skipped by the packer when <dir> is unchanged.
function(quillet_add_asset_table target)
  cmake_parse_arguments(ARG "" "DIST;FUNCTION" "" ${ARGN})
  set(blob "${CMAKE_CURRENT_BINARY_DIR}/${target}.blob")
  add_custom_target(${target}_pack
    COMMAND asset_packer "${ARG_DIST}" "${blob}"
    BYPRODUCTS "${blob}"
    COMMENT "Packing ${ARG_DIST}"
    VERBATIM)

  string(REGEX MATCH "^(.*)::([^:]+)$" _ "${ARG_FUNCTION}")
  set(namespace "${CMAKE_MATCH_1}")
  set(function "${CMAKE_MATCH_2}")
  set(symbol "${target}_blob")
  set(accessor "${CMAKE_CURRENT_BINARY_DIR}/${target}_accessor.cpp")
  file(CONFIGURE OUTPUT "${accessor}" CONTENT "\
#include <span>
#include \"quillet/context/asset_table.hpp\"
extern \"C\" const std::byte ${symbol}_begin[];
extern \"C\" const std::byte ${symbol}_end[];
namespace ${namespace} {
const quillet::AssetTable& ${function}() {
  static const quillet::AssetTable table(std::span<const std::byte>(${symbol}_begin, ${symbol}_end));
  return table;
}
}
")
  add_library(${target} OBJECT "${accessor}")
  target_link_libraries(${target} PUBLIC quillet_context)
  add_dependencies(${target} ${target}_pack)
  quillet_embed_binary(${target} ${symbol} "${blob}")
endfunction()
