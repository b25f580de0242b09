# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build run test install asan deb clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) --preset default >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-example.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Installs the programs, libraries, manual page, completions and documents under PREFIX
# (default /usr/local), into DESTDIR when that is set.
PREFIX ?= /usr/local
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ctest --output-on-failure -j $(JOBS)

# The Debian package of a Release build: build-release/xfrm_<version>_<arch>.deb.
deb: deps
	@cmake --preset release >/dev/null
	@cmake --build build-release -j $(JOBS)
	@cd build-release && cpack -G DEB

clean:
	rm -rf $(BUILD) build-asan build-release
