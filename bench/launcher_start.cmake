# Launcher start-up: the real Telvane.exe of the image in scratch device roots.
set(BENCH_LIBS_launcher_start oslayer)
