# Query, the title clock and the list's pop-up menu, through the whole
# program; and the query's filter text on its own, without the toolkit.
qv_add_test(query_tests THREADS
  SOURCES QueryTest.cpp ClockTest.cpp PopupMenuTest.cpp
  LIBS qv_system_test qv_qt_test_main)

qv_add_test(query_filter_tests SOURCES QueryFilterTest.cpp LIBS qv_query_filter)
