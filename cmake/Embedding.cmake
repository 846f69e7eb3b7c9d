# shell_embed_text(<target> <file> <symbol>): compiles <file>'s text into
# <target> as `std::string_view orvalis::<symbol>()`, rebuilt when it changes.
function(shell_embed_text target file symbol)
  set(output ${SHELL_GENERATED_DIR}/embedded_${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${output} -DSYMBOL=${symbol} -P ${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake
    COMMENT "Embedding ${file}"
    VERBATIM)
  # The rule belongs to this directory; a target of another directory reaches
  # it through a custom target.
  add_custom_target(embed_${symbol} DEPENDS ${output})
  add_dependencies(${target} embed_${symbol})
  target_sources(${target} PRIVATE ${output})
endfunction()
