// Every Qt Widgets header includes this one first. This folder comes before
// Qt's on the include path of the widget-free libraries, so a widget header
// in one of their files stops the build here.
#error "a widget header in a widget-free library: put the code in the folder's ui/ library"
