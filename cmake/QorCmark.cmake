# cmark-gfm (Debian's libcmark-gfm-dev), the reference renderer that tests and
# benchmarks compare against. Defines the target qor_cmark_gfm when found.
if(NOT TARGET qor_cmark_gfm)
  find_library(QOR_CMARK_GFM_LIB cmark-gfm)
  find_library(QOR_CMARK_GFM_EXTENSIONS_LIB cmark-gfm-extensions)
  find_path(QOR_CMARK_GFM_INCLUDE cmark-gfm.h PATH_SUFFIXES cmark-gfm)
  if(QOR_CMARK_GFM_LIB AND QOR_CMARK_GFM_EXTENSIONS_LIB AND QOR_CMARK_GFM_INCLUDE)
    add_library(qor_cmark_gfm INTERFACE)
    get_filename_component(parent ${QOR_CMARK_GFM_INCLUDE} DIRECTORY)
    target_include_directories(qor_cmark_gfm INTERFACE ${QOR_CMARK_GFM_INCLUDE} ${parent})
    target_link_libraries(qor_cmark_gfm INTERFACE ${QOR_CMARK_GFM_EXTENSIONS_LIB} ${QOR_CMARK_GFM_LIB})
    target_compile_definitions(qor_cmark_gfm INTERFACE QOR_HAVE_CMARK_GFM=1)
  endif()
endif()
