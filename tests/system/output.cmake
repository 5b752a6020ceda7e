# Printing, print preview and export of the listed records, and import of
# records from the files export writes.
qv_add_test(output_tests THREADS
  SOURCES PrintTest.cpp ExportTest.cpp ImportTest.cpp
  LIBS qv_system_test qv_fault_injection qv_qt_test_main)
# The workbooks are read back by python3-openpyxl, a module of Debian's own
# Python, which a python3 found earlier on PATH (pyenv, a virtual
# environment) may not have.
find_program(QV_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
if(TARGET output_tests)
  target_compile_definitions(output_tests PRIVATE QV_DEBIAN_PYTHON3="${QV_DEBIAN_PYTHON3}")
endif()
