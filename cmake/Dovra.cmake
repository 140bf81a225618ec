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

# Comes first on the include path of the widget-free libraries.
set(DOVRA_WIDGET_FREE_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/widget-free)

if(DOVRA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# dovra_library(NAME [WIDGETS] [DEPS lib...])
# A library of every .cpp and .h in the calling folder: static, or an
# INTERFACE library while the folder holds no .cpp. It is registered once
# here, in the order folders are added (bottom up), and app/, bench/ and the
# tests read that list (dovra_libraries) instead of naming libraries again.
# WIDGETS links Qt Widgets and marks the library for the offscreen test main.
# A library without WIDGETS is widget-free: it may not link one that has
# them, and a widget header in one of its files is a build error.
function(dovra_library name)
  cmake_parse_arguments(ARG "WIDGETS" "" "DEPS" ${ARGN})
  set(deps ${ARG_DEPS})
  if(ARG_WIDGETS)
    list(APPEND deps Qt6::Widgets)
  else()
    foreach(dep ${deps})
      set(widgets OFF)
      if(dep STREQUAL "Qt6::Widgets")
        set(widgets ON)
      elseif(TARGET ${dep})
        get_target_property(widgets ${dep} DOVRA_WIDGETS)
      endif()
      if(widgets)
        message(FATAL_ERROR "${name} links ${dep}, which has widgets: a window library is declared "
                            "with dovra_ui_library() in its ui/ folder, another widget library with "
                            "dovra_library(${name} WIDGETS DEPS ...); the model libraries stay widget-free")
      endif()
    endforeach()
  endif()
  file(GLOB cpps CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(cpps)
    add_library(${name} STATIC ${cpps} ${headers})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${DOVRA_WARNINGS})
    target_compile_definitions(${name} PUBLIC ${DOVRA_QT_DEFINES})
    target_link_libraries(${name} PUBLIC ${deps})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    if(NOT ARG_WIDGETS)
      # Before Qt's own folders, and private: the libraries above still see Qt's.
      target_include_directories(${name} BEFORE PRIVATE ${DOVRA_WIDGET_FREE_INCLUDE})
    endif()
  else()
    add_library(${name} INTERFACE ${headers})
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${name} INTERFACE ${DOVRA_QT_DEFINES})
    target_link_libraries(${name} INTERFACE ${deps})
  endif()
  set_target_properties(${name} PROPERTIES DOVRA_WIDGETS ${ARG_WIDGETS})
  set_property(GLOBAL APPEND PROPERTY DOVRA_LIBRARIES ${name})
endfunction()

# dovra_ui_library([DEPS lib...])
# The window library of a window folder, called from its ui/ folder: named
# after the folder (frame/ui is frame_ui), linked with the folder's library,
# controls and Qt Widgets. Sibling windows reach each other through an
# interface below them that the shell implements, so a ui library may not
# link another one; the shell is the only library that links them all
# (dovra_ui_libraries).
function(dovra_ui_library)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  get_filename_component(parent ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
  get_filename_component(parent ${parent} NAME)
  get_property(uis GLOBAL PROPERTY DOVRA_UI_LIBRARIES)
  foreach(dep ${ARG_DEPS})
    if(dep IN_LIST uis)
      message(FATAL_ERROR "${parent}_ui may not link the window library ${dep}")
    endif()
  endforeach()
  dovra_library(${parent}_ui WIDGETS DEPS ${parent} controls ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY DOVRA_UI_LIBRARIES ${parent}_ui)
endfunction()

# dovra_libraries(VAR [WIDGET_FREE]): the registered libraries, bottom up;
# WIDGET_FREE keeps those without Qt Widgets.
function(dovra_libraries var)
  cmake_parse_arguments(ARG "WIDGET_FREE" "" "" ${ARGN})
  get_property(libs GLOBAL PROPERTY DOVRA_LIBRARIES)
  if(ARG_WIDGET_FREE)
    set(all ${libs})
    set(libs)
    foreach(lib ${all})
      get_target_property(widgets ${lib} DOVRA_WIDGETS)
      if(NOT widgets)
        list(APPEND libs ${lib})
      endif()
    endforeach()
  endif()
  set(${var} ${libs} PARENT_SCOPE)
endfunction()

# dovra_ui_libraries(VAR): every window library, for the shell.
function(dovra_ui_libraries var)
  get_property(libs GLOBAL PROPERTY DOVRA_UI_LIBRARIES)
  set(${var} ${libs} PARENT_SCOPE)
endfunction()
