# The two entry points of the project: `make test` and `make demo`.
BUILD_DIR := build
JOBS ?= $(shell nproc)

.PHONY: test demo deps configure build clean

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS) --timeout 600

demo:
	@echo "make demo arrives with the plug-in processor; until then use make test."

clean:
	@rm -rf $(BUILD_DIR)
