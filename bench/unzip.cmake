# Archive extraction beside the unzip tool.
set(BENCH_LIBS_unzip oslayer)
