# The README's commands. `make demo` and `make test` work from a clean clone on a fresh Debian
# machine: as root they install the packages they need first, otherwise they name the command.
BUILD ?= build
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=
ifeq ($(SANITIZE),1)
BUILD := build-asan
CMAKE_FLAGS += -DCMAKE_BUILD_TYPE=Debug -DCRONELLA_SANITIZE=ON -DCRONELLA_BENCH=OFF
# faketime is preloaded ahead of the sanitizer runtime in the end-to-end tests.
export ASAN_OPTIONS := verify_asan_link_order=0:abort_on_error=0
export UBSAN_OPTIONS := print_stacktrace=1:halt_on_error=1
endif

.PHONY: all build test demo bench install uninstall package package-test clean

all: build

build:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test:
	@bash tools/packages.sh test
	@$(MAKE) build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo:
	@bash tools/packages.sh demo
	@$(MAKE) build
	bash tests/demo.sh $(BUILD)

bench: build
	for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b"; done

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	bash tools/uninstall.sh $(BUILD) "$(PREFIX)" "$(DESTDIR)"

# The Debian package, in $(BUILD): cronella_VERSION_ARCH.deb.
package:
	@bash tools/packages.sh package
	@$(MAKE) build
	cd $(BUILD) && cpack -G DEB >/dev/null && ls -1 "$$PWD"/cronella_*.deb

# Installs the package with dpkg, runs it, removes it: root only, it changes the system.
package-test: package
	bash tests/package.sh $(BUILD)

clean:
	rm -rf build build-asan
