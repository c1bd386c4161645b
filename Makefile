# One-command entry points; see README.md.
JOBS ?= $(shell nproc)
BUILD ?= build
# Tests spend much of their time waiting (on the programs and servers they start, on X
# servers and the JVM), so twice as many run at once as there are cores.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
# Debug information of the builds made here: line tables only ("lines", -g1) serve the
# sanitizers' reports and the tests' stacks, and the optimised objects compile a quarter
# to a third quicker than with "full" (-g, make DEBUG_INFO=full for a debugger).
DEBUG_INFO ?= lines
CONFIGURE = cmake -S . -G Ninja -DPWS_DEBUG_INFO=$(DEBUG_INFO)

.PHONY: all deps build view test test-sanitize test-tsan fuzz bench clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# Builds the viewer and opens our own sample form in it.  Without a display the viewer
# prints it in print mode (on a private X server of its own) and says where the PDF is.
# CMake configures only a build folder that has none yet (the build itself reconfigures
# when a CMakeLists.txt changed).
SAMPLE_FORM ?= tests/data/forms/order.frm
view: deps
	@[ -f $(BUILD)/CMakeCache.txt ] || $(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target tessform tess_url pws41 formcore xfdl4parse ufdl3parse PrintAdorner viewer
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD)/stage/bin/tessform -- $(SAMPLE_FORM); \
	else \
	  $(BUILD)/stage/bin/tessform -p -- $(SAMPLE_FORM); \
	fi

# Installs what is missing, builds, and runs every test.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS) --timeout 600

# The same suites under AddressSanitizer and UndefinedBehaviorSanitizer, built with
# clang (as the fuzz targets are): it compiles this unoptimised build in half the
# processor time g++ takes, the longest part of a CI run on two cores.  The product,
# its plain tests and the ThreadSanitizer build stay with g++.  The compilers are named
# as options, so a build folder made with another one is configured afresh.  The sanitizers'
# runtime mistakes some dynamic TLS blocks for an old glibc layout and its leak check
# then crashes at exit now and then ("Tracer caught signal 11"); not intercepting
# __tls_get_addr avoids that.
SANITIZER_ENV = ASAN_OPTIONS=intercept_tls_get_addr=0 LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp
test-sanitize: deps
	$(CONFIGURE) -B build-asan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=Debug -DPWS_SANITIZE=address,undefined
	cmake --build build-asan -j $(JOBS)
	$(SANITIZER_ENV) ctest --test-dir build-asan --output-on-failure -j $(TEST_JOBS) --timeout 900

# The tests that start threads (ctest label "threads") under ThreadSanitizer; this
# build compiles only those test sources.
test-tsan: deps
	$(CONFIGURE) -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DPWS_SANITIZE=thread -DPWS_THREAD_TESTS_ONLY=ON
	cmake --build build-tsan -j $(JOBS) --target pws_tests
	ctest --test-dir build-tsan --output-on-failure -j $(TEST_JOBS) --timeout 900 -L threads

# Every fuzz target under libFuzzer (clang) for a bounded time each, JOBS at a
# time; this build compiles only the core and the fuzz targets.  It is optimised but
# keeps its asserts (no NDEBUG): an invariant a reader breaks stops the fuzzer there.
FUZZ_SECONDS ?= 60
FUZZ_FLAGS = -O2 -g
fuzz: deps
	CC=clang CXX=clang++ $(CONFIGURE) -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$(FUZZ_FLAGS)" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(FUZZ_FLAGS)" \
	  -DPWS_FUZZ=ON -DPWS_SANITIZE=address,undefined
	cmake --build build-fuzz -j $(JOBS) --target pws_fuzz_targets
	$(SANITIZER_ENV) tools/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS) $(JOBS)

# Every benchmark in bench/, built in Release in its own build folder.  Each prints
# "<name>: <ours> vs <peer> = <ratio> (goal <goal>)"; a figure never fails the run.
# BENCH_ARGS go to every program (e.g. --benchmark_filter=b64).
BENCH_ARGS ?=
bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPWS_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build build-bench -j $(JOBS) --target pws_benchmarks
	@failed=""; for b in build-bench/bench/bench_*; do \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; echo "== $$(basename $$b)"; \
	  $$b $(BENCH_ARGS) || failed="$$failed $$(basename $$b)"; \
	done; \
	if [ -n "$$failed" ]; then echo "benchmark programs that failed:$$failed"; exit 1; fi

clean:
	rm -rf build build-asan build-tsan build-fuzz build-bench
