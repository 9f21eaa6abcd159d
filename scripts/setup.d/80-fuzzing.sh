# The fuzzing toolchain: a clang whose libFuzzer and sanitizer runtimes build
# the fuzz targets. Debian's clang-14 cannot compile libstdc++ 12's
# std::expected (it lacks conditionally trivial destructors), so the newest
# clang of the release is used.
apt_install clang-19 libclang-rt-19-dev
