# One-command entry points; see README.md.
JOBS ?= $(shell nproc)
BUILD ?= build

.PHONY: all deps build test test-sanitize test-tsan fuzz bench clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# Installs what is missing, builds, and runs every test.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

# The same suites under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPWS_SANITIZE=address,undefined
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS) --timeout 900

# The same suites under ThreadSanitizer.
test-tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPWS_SANITIZE=thread
	cmake --build build-tsan -j $(JOBS)
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS) --timeout 900

# Every fuzz target under libFuzzer (clang) for a bounded time each.
FUZZ_SECONDS ?= 60
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPWS_FUZZ=ON -DPWS_SANITIZE=address,undefined
	cmake --build build-fuzz -j $(JOBS)
	@set -e; for f in build-fuzz/fuzz/*_fuzz; do \
	  [ -x "$$f" ] || continue; n=$$(basename $$f _fuzz); mkdir -p build-fuzz/corpus/$$n; \
	  echo "fuzzing $$n for $(FUZZ_SECONDS)s"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 build-fuzz/corpus/$$n fuzz/corpus/$$n; \
	done

# Every benchmark in bench/, built in Release in its own build folder.  Each prints
# "<name>: <ours> vs <peer> = <ratio> (goal <goal>)"; a figure never fails the run.
# BENCH_ARGS go to every program (e.g. --benchmark_filter=b64).
BENCH_ARGS ?=
bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPWS_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build build-bench -j $(JOBS) --target pws_benchmarks
	@set -e; for b in build-bench/bench/bench_*; do \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; echo "== $$(basename $$b)"; $$b $(BENCH_ARGS); \
	done

clean:
	rm -rf build build-asan build-tsan build-fuzz build-bench
