# Shared build rules: warnings, sanitizers, and the helpers that each folder's
# CMakeLists.txt uses, so that adding a source or a test needs no edit here.

set(DOVRA_WARNINGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # -Wrestrict gives false alarms on string concatenation in GCC 12.
  list(APPEND DOVRA_WARNINGS -Wshadow=local -Wno-restrict)
else()
  list(APPEND DOVRA_WARNINGS -Wshadow-uncaptured-local)
endif()

# Every conversion between bytes and text is written out.
set(DOVRA_QT_DEFINES QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY QT_NO_KEYWORDS QT_NO_FOREACH)

if(DOVRA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# dovra_library(NAME [DEPS lib...])
# A static library of every .cpp and .h in the calling folder.
function(dovra_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
                                   ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${DOVRA_WARNINGS})
  target_compile_definitions(${name} PUBLIC ${DOVRA_QT_DEFINES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
endfunction()
