// Must not compile in a widget-free library: see WidgetProbe.cmake.
#include <QWidget>
