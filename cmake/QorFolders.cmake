# Each source folder contributes its .cpp files to the `qor` library and, when
# tests are on, builds one GoogleTest executable from its tests/ subfolder.
if(QOR_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

function(qor_add_folder folder)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  target_sources(qor PRIVATE ${sources})
  if(QOR_TESTS AND NOT QOR_FUZZ)
    file(GLOB tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/tests/*.cpp)
    if(tests)
      add_executable(${folder}_tests ${tests})
      target_link_libraries(${folder}_tests PRIVATE qor GTest::gtest_main GTest::gmock)
      target_compile_definitions(${folder}_tests PRIVATE
        QOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        QOR_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
      gtest_discover_tests(${folder}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
    endif()
  endif()
endfunction()
