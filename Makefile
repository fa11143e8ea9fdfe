BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build bench test clean sanitize sanitize-asan sanitize-tsan fuzz run run-wave-editor format format-check

all: build

deps:
	@scripts/install-deps

# Line tables only (-g1): backtraces keep their files and lines, and a clean
# build compiles and links about a quarter faster than with full debug info.
configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"; \
	fi

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Starts the suite with a new document. Without a display it says so and
# how to run it, and ends at once. Qt's offscreen and minimal platforms show
# no window, so with them the program would run unseen and never end: they
# count as no display.
run:
	@case "$${QT_QPA_PLATFORM%%:*}" in ""|offscreen|minimal) headless=1;; *) headless=0;; esac; \
	if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ] && [ $$headless = 1 ]; then \
	  echo "make run: there is no display (DISPLAY and WAYLAND_DISPLAY are unset)." >&2; \
	  echo "Run it on a desktop, or under a virtual display: xvfb-run make run" >&2; \
	  echo "(xvfb-run comes with the Debian package xvfb)." >&2; \
	  exit 1; \
	fi
	@$(MAKE) --no-print-directory build
	$(BUILD_DIR)/bin/corvale

# Starts the wave editor, with the display check of run.
run-wave-editor:
	@case "$${QT_QPA_PLATFORM%%:*}" in ""|offscreen|minimal) headless=1;; *) headless=0;; esac; \
	if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ] && [ $$headless = 1 ]; then \
	  echo "make run-wave-editor: there is no display (DISPLAY and WAYLAND_DISPLAY are unset)." >&2; \
	  echo "Run it on a desktop, or under a virtual display: xvfb-run make run-wave-editor" >&2; \
	  echo "(xvfb-run comes with the Debian package xvfb)." >&2; \
	  exit 1; \
	fi
	@$(MAKE) --no-print-directory build
	$(BUILD_DIR)/bin/sonmira

# The benchmarks of bench/ (not part of build or test).
bench: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Every test under AddressSanitizer with UndefinedBehaviorSanitizer (build-asan),
# then under ThreadSanitizer (build-tsan). `make -k sanitize` runs both even
# when the first fails.
SAN_ENV_ASAN = ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan-suppressions.txt \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# die_after_fork=0: some tests fork a child process that starts threads.
SAN_ENV_TSAN = TSAN_OPTIONS="suppressions=$(CURDIR)/scripts/tsan-suppressions.txt halt_on_error=1 \
  second_deadlock_stack=1 die_after_fork=0"

sanitize: sanitize-asan sanitize-tsan

sanitize-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_SANITIZE=address
	cmake --build build-asan -j $(JOBS)
	cd build-asan && $(SAN_ENV_ASAN) QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

sanitize-tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_SANITIZE=thread
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && $(SAN_ENV_TSAN) QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
# libFuzzer harnesses with AddressSanitizer and UndefinedBehaviorSanitizer, built
# with clang in their own folder; each runs FUZZ_SECONDS seconds (fuzz/run-fuzzers).
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60

fuzz:
	@scripts/install-deps fuzz
	@if [ ! -f $(FUZZ_DIR)/build.ninja ]; then \
	  CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_FUZZ=ON; \
	fi
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run-fuzzers $(FUZZ_DIR)

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan

# Every source formatted as .clang-format says; CI runs the check after the tests.
format-check: deps
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

format: deps
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i
