# Faults, damaged files and interrupted writes, through the real commands.
qv_add_test(reliability_tests
  SOURCES SystemTest.cpp FaultSweepTest.cpp RecordFileSafetyTest.cpp
  LIBS qv_app qv_scripted_operator qv_fault_injection qv_qt_test_main SQLite::SQLite3)
