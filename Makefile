# The README's commands. Each first installs whatever is missing, so it works on a fresh machine.
PRESET ?= debug
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: run test bench fuzz deps build build-release install package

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

# The release build installed under PREFIX (DESTDIR, when set, is put before it), or packed as a
# Debian package in build/release/package/.
install: build-release
	@cmake --install build/release --prefix "$(PREFIX)"

package: build-release
	@cmake --build --preset release --target package
