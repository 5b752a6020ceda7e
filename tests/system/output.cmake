# Printing, print preview and export of the listed records.
qv_add_test(output_tests THREADS
  SOURCES PrintTest.cpp ExportTest.cpp
  LIBS qv_system_test qv_qt_test_main)
