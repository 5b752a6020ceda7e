# The record dialog and the Add, Modify and Delete commands.
qv_add_test(record_tests
  SOURCES SystemTest.cpp RecordDialogTest.cpp RecordCommandsTest.cpp
  LIBS qv_app qv_scripted_operator qv_qt_test_main SQLite::SQLite3)
