# The record dialog and the Add, Modify and Delete commands.
qv_add_test(record_tests THREADS
  SOURCES RecordDialogTest.cpp RecordCommandsTest.cpp
  LIBS qv_system_test qv_qt_test_main)
