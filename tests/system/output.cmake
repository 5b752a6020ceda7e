# Printing, print preview and export of the listed records, and import of
# records from the files export writes.
qv_add_test(output_tests THREADS
  SOURCES PrintTest.cpp ExportTest.cpp ImportTest.cpp
  LIBS qv_system_test qv_fault_injection qv_qt_test_main)
