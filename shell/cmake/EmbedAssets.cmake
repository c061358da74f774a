# shell_embed_assets(TARGET FOLDER dir FUNCTION ns::name [DEPENDS item...])
# Compresses every file of FOLDER with brotli at build time into a generated source that
# defines `shell::AssetTable ns::name()`, and adds it to TARGET. A folder that exists at
# configure time is watched file by file; one made by the build (DEPENDS names its stamp)
# is re-read whenever that dependency changes.
function(shell_embed_assets target)
  cmake_parse_arguments(E "" "FOLDER;FUNCTION" "DEPENDS" ${ARGN})
  string(MAKE_C_IDENTIFIER "${E_FUNCTION}" stem)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${stem}_assets.cpp)
  set(watched)
  if(NOT E_DEPENDS AND IS_DIRECTORY ${E_FOLDER})
    file(GLOB_RECURSE watched CONFIGURE_DEPENDS ${E_FOLDER}/*)
  endif()
  add_custom_command(
    OUTPUT ${generated}
    COMMAND shell_embed_assets_tool ${generated} ${E_FUNCTION} ${E_FOLDER}
    DEPENDS shell_embed_assets_tool ${watched} ${E_DEPENDS}
    COMMENT "Embedding ${E_FOLDER}"
    VERBATIM)
  target_sources(${target} PRIVATE ${generated})
  target_link_libraries(${target} PUBLIC shell_invocation)
endfunction()
