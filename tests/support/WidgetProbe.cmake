# Builds each widget probe target and passes when both of its files fail
# for the right reason: <QWidget> is not on the path, and <QtWidgets/...>
# stops at the guard header (not at a missing target, say).
# cmake -DBUILD_DIR=... -DPROBES=a;b -P WidgetProbe.cmake
if(NOT PROBES)
  message(FATAL_ERROR "no widget probes")
endif()
foreach(probe ${PROBES})
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${probe} -- -k 0
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0)
    message(FATAL_ERROR "${probe}: a widget header compiled in a widget-free library")
  endif()
  if(NOT out MATCHES "QWidget'?:? (No such file or directory|file not found)")
    message(FATAL_ERROR "${probe}: <QWidget> did not fail as missing:\n${out}")
  endif()
  if(NOT out MATCHES "a widget header in a widget-free library")
    message(FATAL_ERROR "${probe}: <QtWidgets/QWidget> did not stop at the guard header:\n${out}")
  endif()
  message(STATUS "${probe}: both widget includes fail")
endforeach()
