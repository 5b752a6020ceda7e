# The whole program on a register of the tests' PostgreSQL server.
qv_add_test(server_counters_tests SERVER THREADS
  SOURCES ServerCountersTest.cpp ServerTransferTest.cpp
  LIBS qv_system_test qv_qt_test_main qv_test_server)
