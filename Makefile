# The two entry points of the project: `make test` and `make demo`.
BUILD_DIR := build
JOBS ?= $(shell nproc)

.PHONY: test demo deps configure build clean tsan tsan-configure tsan-all asan plugin

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS) --timeout 600

demo: configure
	@./scripts/demo.sh $(BUILD_DIR) $(JOBS)

# The plug-in as users get it: no tests, and failed assertions are not logged (separate tree).
plugin: deps
	@cmake -S . -B build-plugin -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLIX_BUILD_TESTS=OFF
	@cmake --build build-plugin --parallel $(JOBS) --target Vellix_VST3 Vellix_Standalone VellixAAX

# ThreadSanitizer, JUCE included (separate tree, not part of CI). `make tsan` builds and runs
# the tests whose work crosses threads (folders with a RUNS_THREADS file: ctest label
# `threads`), which compile nothing of the interface; `make tsan-all` the whole suite.
TSAN_RUN := TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure --parallel $(JOBS) --timeout 1800

tsan-configure: deps
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_C_FLAGS="-fsanitize=thread" \
		-DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=thread"

tsan: tsan-configure
	@cmake --build build-tsan --parallel $(JOBS) --target thread_tests
	@cd build-tsan && $(TSAN_RUN) --label-regex '^threads$$'

tsan-all: tsan-configure
	@cmake --build build-tsan --parallel $(JOBS)
	@cd build-tsan && $(TSAN_RUN)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer (separate tree, not
# part of CI): lifetime faults of components, listeners and asynchronous deliveries. Any report
# fails the test it comes from, except those scripts/ubsan-suppressions.txt names.
asan: deps
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer" \
		-DCMAKE_C_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer" \
		-DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" \
		-DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
	@cmake --build build-asan --parallel $(JOBS)
	@cd build-asan && ASAN_OPTIONS="detect_leaks=1" \
		UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 report_error_type=1 suppressions=$(CURDIR)/scripts/ubsan-suppressions.txt" \
		ctest --output-on-failure --parallel $(JOBS) --timeout 1800

clean:
	@rm -rf $(BUILD_DIR)
