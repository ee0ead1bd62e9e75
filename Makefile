# The README's commands. `make test` configures, builds and runs every test from a clean clone.
BUILD ?= build
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
ifeq ($(SANITIZE),1)
BUILD := build-asan
CMAKE_FLAGS += -DCMAKE_BUILD_TYPE=Debug -DCRONELLA_SANITIZE=ON -DCRONELLA_BENCH=OFF
# faketime is preloaded ahead of the sanitizer runtime in the end-to-end tests.
export ASAN_OPTIONS := verify_asan_link_order=0:abort_on_error=0
export UBSAN_OPTIONS := print_stacktrace=1:halt_on_error=1
endif

.PHONY: all build test demo bench clean

all: build

build:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	bash tests/demo.sh $(BUILD)

bench: build
	for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf build build-asan
