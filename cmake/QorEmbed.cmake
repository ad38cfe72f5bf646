# qor_embed_file(TARGET INPUT SYMBOL NAMESPACE): compiles the bytes of INPUT
# into TARGET as `const unsigned char SYMBOL[]` and `const std::size_t
# SYMBOL##Size` in NAMESPACE, regenerated whenever INPUT changes.
function(qor_embed_file target input symbol namespace)
  get_filename_component(stem ${input} NAME_WE)
  set(output ${CMAKE_BINARY_DIR}/generated/${stem}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol} -DNAMESPACE=${namespace}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
    COMMENT "Embedding ${stem}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
