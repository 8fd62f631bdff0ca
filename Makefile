# Thin wrapper over the CMake presets.
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc)
# CI builds with warnings as errors.
TEST_PRESET := $(if $(CI),ci,debug)

.PHONY: all build test demo install clean

all: build

build:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

test:
	scripts/install-deps
	cmake --preset $(TEST_PRESET)
	cmake --build --preset $(TEST_PRESET) -j $(JOBS)
	ctest --preset $(TEST_PRESET)

demo: build
	demo/run build/release/src/walltint

install: build
	DESTDIR=$(DESTDIR) cmake --install build/release --prefix $(PREFIX)

clean:
	rm -rf build
