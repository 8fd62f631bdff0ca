# Thin wrapper over the CMake presets.
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc)
# CI builds with warnings as errors.
TEST_PRESET := $(if $(CI),ci,debug)
WERROR := $(if $(CI),ON,OFF)

# The version is set once, in CMakeLists.txt.
VERSION := ${shell sed -n 's/^project(walltint VERSION \([^ ]*\).*/\1/p' CMakeLists.txt}

.PHONY: all build test fuzz demo gallery bench install uninstall package dist clean

all: build

# Every target that builds installs what it needs first; the release build leaves the tests out,
# so it needs no test library.
RELEASE_BUILD = cmake --preset release && cmake --build --preset release -j $(JOBS)
build:
	scripts/install-deps --build
	$(RELEASE_BUILD)

# The fuzz targets over the inputs that once made them fail, the threaded tests under
# ThreadSanitizer, the tests that run short of memory in a plain optimised build (the
# sanitizers' allocators keep real limits from working), the tests that pin the output's
# bytes cross-built for arm64 and run under qemu-aarch64, and again without the x86-64 fast
# paths, then every test under AddressSanitizer and UndefinedBehaviorSanitizer. One line per
# preset; the whole output of each is kept in build/logs.
test:
	scripts/install-deps
	scripts/make-arm64-root
	scripts/run-tests $(JOBS) fuzz tsan limits:-DWALLTINT_WERROR=$(WERROR) \
		arm64:-DWALLTINT_WERROR=$(WERROR) plain $(TEST_PRESET)

# Every fuzz target for FUZZ_SECONDS each; findings are kept in build/fuzz/findings.
FUZZ_SECONDS ?= 60
fuzz:
	scripts/install-deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	fuzz/run $(FUZZ_SECONDS)

# The demo sets the real wallpaper only when asked to: make demo DESKTOP=1. The build's
# output goes to a log, shown only when the build fails, so that the demo's result is what
# stays on the screen.
demo:
	@scripts/install-deps --build
	@echo "building walltint (log: build/logs/demo-build.log)"
	@mkdir -p build/logs
	@{ $(RELEASE_BUILD); } >build/logs/demo-build.log 2>&1 || \
	    { echo "the build failed; the end of build/logs/demo-build.log:"; tail -n 40 build/logs/demo-build.log; exit 1; }
	@demo/run $(if $(DESKTOP),--desktop) build/release/src/walltint

# The README's gallery, doc/gallery.jpg: the demo photo as this build tints it.
gallery: build
	scripts/install-deps --build imagemagick fonts-dejavu-core
	demo/gallery build/release/src/walltint

# The Google Benchmark suite, then whole runs on real pictures side by side with ImageMagick,
# vips and Pillow, against the floor of decoding and compression alone.
bench: build
	scripts/install-deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	build/bench/bench/walltint_bench
	bench/compare build/release/src/walltint build/bench/bench/walltint_bench

install: build
	DESTDIR=$(DESTDIR) cmake --install build/release --prefix $(PREFIX)

# Removes what the last install put in place, and the directories it created once they are
# empty.
uninstall:
	cmake -DBUILD_DIR=build/release -P cmake/Uninstall.cmake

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
