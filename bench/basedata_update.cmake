# The courier's base-data update through the system module's tasks, against
# the back-end peer.
set(BENCH_LIBS_basedata_update SystemCode)
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/basedata_update.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             BENCH_BACKEND_PEER="${CMAKE_SOURCE_DIR}/testpeers/backend/server.py")
