# Set-up, build and test on Debian 12. `make run` and `make test` install what is missing first.
BUILD ?= build
JOBS ?= 2
# The build type of $(BUILD) (a folder keeps the type it was configured with).
CONFIG ?= RelWithDebInfo
APP = $(BUILD)/TarvexK7Upgrader_artefacts/$(CONFIG)/tarvexk7-upgrader

# ccache finds a fresh clone's objects, wherever it is: paths below the clone count from its root,
# and the folder the compiler runs in is not part of the key.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
# Builds never run two at once on this machine: they share one lock.
LOCK = scripts/with-build-lock.sh

.PHONY: deps configure build run test sanitize bench demo screenshot install clean

deps:
	@scripts/install-deps.sh

# Ninja starts compiling a library's files while the libraries below it still link, which keeps both
# cores busy where Make's generator leaves one idle (a build folder keeps the generator it began with).
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(CONFIG)

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	@$(LOCK) cmake --build $(BUILD) -j$(JOBS)

run: build
	@if [ -z "$${DISPLAY:-}" ] && [ -z "$${WAYLAND_DISPLAY:-}" ]; then \
	    echo "No display: the upgrader is a desktop program and needs one."; \
	    echo "Run it from a desktop session, or here under a virtual display: xvfb-run -a make run"; \
	    exit 1; \
	fi
	@$(APP)

test: build
	@cd $(BUILD) && ../scripts/with-display.sh ctest --output-on-failure

# SANITIZERS="address" (CI) or "thread" runs one of the two builds; both by default.
SANITIZERS ?= address thread
sanitize: deps
	@SANITIZERS="$(SANITIZERS)" scripts/sanitize.sh

# The parsers that read what the network sends, under libFuzzer: each for FUZZ_SECONDS, failing on a
# crash, a hang, a leak or a broken check (fuzz/run.sh).
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz: deps
	@FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run.sh

bench: build
	@$(BUILD)/upgrader_bench

demo: build
	@scripts/run-demo.sh $(BUILD) $(CONFIG)

screenshot: build
	@UPGRADER_SCREENSHOT_DIR=$(CURDIR)/docs/walkthrough scripts/with-display.sh \
	    $(BUILD)/gui_e2e_tests --gtest_filter='*Catalogue*'

# The README's sample outputs, taken again from the command-line demo (scripts/readme-outputs.py).
.PHONY: readme-outputs
readme-outputs: build
	@/usr/bin/python3 scripts/readme-outputs.py $(BUILD)

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_WIN) build-asan build-tsan

# The layout .clang-format describes: `make format-check` fails on a file laid out otherwise (CI runs
# it); `make format` rewrites the files so.
.PHONY: format format-check
format-check: deps
	@scripts/check-format.sh

format: deps
	@scripts/check-format.sh fix

# Every GUI suite many times in a row: STRESS_IDLE_RUNS on an idle machine, then STRESS_BUSY_RUNS beside
# two CPU-bound processes, what a shared CI machine does to them.
STRESS_IDLE_RUNS ?= 40
STRESS_BUSY_RUNS ?= 10
.PHONY: stress-gui
stress-gui: build
	@scripts/stress-gui.sh $(BUILD) $(STRESS_IDLE_RUNS) $(STRESS_BUSY_RUNS)

# Windows x64, cross-compiled with MinGW-w64 into a build folder of its own, and tested under Wine;
# `make package` adds the Debian package to the Windows installer (README, "Windows"); `make deb` is the
# Debian package alone.
BUILD_WIN ?= build-win
.PHONY: windows-deps windows test-windows package

windows-deps:
	@scripts/install-windows-deps.sh

$(BUILD_WIN)/CMakeCache.txt:
	cmake -S . -B $(BUILD_WIN) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
	    -DUPGRADER_LINUX_BUILD_DIR=$(CURDIR)/$(BUILD)

windows: deps windows-deps $(BUILD_WIN)/CMakeCache.txt
	@$(LOCK) cmake --build $(BUILD_WIN) -j$(JOBS)

# The end-to-end run of the Windows demo is driven by the Linux build's end-to-end test.
test-windows: windows build
	@scripts/test-windows.sh $(BUILD_WIN)

package: windows build deb
	@ls -l $(BUILD_WIN)/TarvexK7-Upgrader-*-win64-setup.exe $(BUILD)/tarvexk7-upgrader_*.deb

# The Debian package alone: only the two programs are built (no tests, no Windows side), then the
# package is checked as a desktop, dpkg and lintian see it.
.PHONY: deb
deb: configure
	@scripts/install-deps.sh deb
	@$(LOCK) cmake --build $(BUILD) -j$(JOBS) --target deb
	@/usr/bin/python3 tests/package/check_deb.py $(BUILD)/tarvexk7-upgrader_*.deb
