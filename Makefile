# Thin wrapper over CMake. `make run` plays the demo, `make test` runs the tests.
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
DEBUG_DIR := build/debug
BENCH_DIR := build/bench
FUZZ_DIR := build/fuzz
TSAN_DIR := build/tsan

.PHONY: deps run test bench clean

deps:
	@bash scripts/install-deps

$(RELEASE_DIR)/build.ninja: | deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRASK_TESTS=OFF

run: deps $(RELEASE_DIR)/build.ninja
	@echo "==> make run: build ($(RELEASE_DIR))"
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	bash scripts/run-demo $(RELEASE_DIR)

test: deps
	@JOBS=$(JOBS) bash scripts/make-test $(DEBUG_DIR) $(FUZZ_DIR) $(TSAN_DIR)

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRASK_TESTS=OFF -DBRASK_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	bash scripts/run-benchmarks $(BENCH_DIR)

clean:
	rm -rf build
