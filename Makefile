# Entry points for newcomers and CI. Every target installs what is missing.
BUILD_DIR ?= build
WERROR ?= OFF
CMAKE_FLAGS ?=
CTEST_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build test run bench package format clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DVIZOZAZ_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) $(CTEST_FLAGS)

run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target vizozaz vizozaz-devserver vizozaz-cli
	@scripts/run-local $(BUILD_DIR)

# A Debian package of the programs: $(BUILD_DIR)/vizozaz_<version>_<arch>.deb
package: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target installables
	@cd $(BUILD_DIR) && cpack

bench: build
	@bench/run-all $(BUILD_DIR)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR)
