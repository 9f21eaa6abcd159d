# Two entry points for people: `make run` and `make test`, and `make mcp` for
# the MCP server alone. Each sets up what it needs on a fresh Debian 12
# machine (as root), builds, then runs.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz

.PHONY: setup build run mcp test test-main test-asan test-fuzz fuzz clean large-span-model bench-fonts

setup:
	bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

DESKTOP_APP = $(BUILD)/mcp/nuvrel-desktop-app
MCP_SERVER = $(BUILD)/mcp/nuvrel-mcp

# Starts the desktop program, which needs a display; without one it says so
# and names the command for the MCP server. A tree without the desktop
# program starts the MCP server.
run: build
	@if [ ! -x $(DESKTOP_APP) ]; then exec $(MCP_SERVER); fi; \
	if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "no display for the desktop program (DISPLAY and WAYLAND_DISPLAY are unset); 'make mcp' starts the MCP server" >&2; \
	  exit 1; \
	fi; \
	exec $(DESKTOP_APP)

# Starts the MCP server, speaking MCP on standard input and output.
mcp: build
	@exec $(MCP_SERVER)

test: build
	$(MAKE) test-main test-asan test-fuzz

test-main:
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 900

# The core library's tests again under AddressSanitizer and UBSan.
test-asan:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNUVREL_SANITIZE=ON -DNUVREL_CORE_ONLY=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -L core --timeout 1800

# The fuzz targets (clang, libFuzzer, AddressSanitizer and UBSan), each run
# once over its seed corpus.
test-fuzz:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 -DNUVREL_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	ctest --test-dir $(FUZZ_BUILD) --output-on-failure -j $(JOBS) -L fuzz --timeout 900

# Fuzzes every target for FUZZ_SECONDS each (not part of the tests).
FUZZ_SECONDS ?= 60
fuzz: test-fuzz
	bash fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The full-size stand-in span model for the detection benchmarks (never
# made by the tests): spike/models/nuvrel-large.
large-span-model:
	NUVREL_LARGE_SPAN_MODEL=1 bash scripts/setup.sh

bench-fonts:
	NUVREL_BENCH_FONTS=1 bash scripts/setup.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
