# Thin wrapper over the CMake presets.
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc)
# CI builds with warnings as errors.
TEST_PRESET := $(if $(CI),ci,debug)

# The version is set once, in CMakeLists.txt.
VERSION := ${shell sed -n 's/^project(walltint VERSION \([^ ]*\).*/\1/p' CMakeLists.txt}

.PHONY: all build test demo bench install package dist clean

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

# The Google Benchmark suite, then whole runs side by side with ImageMagick and vips.
bench: build
	scripts/install-deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	build/bench/bench/walltint_bench
	bench/compare build/release/src/walltint build/bench/bench/walltint_bench

install: build
	DESTDIR=$(DESTDIR) cmake --install build/release --prefix $(PREFIX)

# A Debian package of the release build, in build/release.
package: build
	cd build/release && cpack -G DEB

# The committed tree as a release tarball, beside the Arch recipe that builds it.
dist:
	mkdir -p build/dist
	git archive --format=tar.gz --prefix=walltint-$(VERSION)/ -o build/dist/walltint-$(VERSION).tar.gz HEAD
	cp packaging/arch/PKGBUILD build/dist/

clean:
	rm -rf build
