# Faults, damaged files and interrupted writes, through the real commands.
qv_add_test(reliability_tests THREADS
  SOURCES FaultSweepTest.cpp RecordFileSafetyTest.cpp
  LIBS qv_system_test qv_fault_injection qv_qt_test_main)
