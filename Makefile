# The README's commands. Each first installs whatever is missing, so it works on a fresh machine.
PRESET ?= debug
JOBS ?= $(shell nproc)

.PHONY: run test bench fuzz deps build build-release

deps:
	@scripts/install-deps

build: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

build-release: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

run: build
	@scripts/run-panel build/$(PRESET)

test: build
	@scripts/run-tests build/$(PRESET)

bench: build-release
	@scripts/run-bench build/release

fuzz: deps
	@scripts/run-fuzz $(or $(FUZZ_SECONDS),600)
