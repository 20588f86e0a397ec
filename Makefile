# The two commands a developer needs first: `make demo` and `make test`. Each target
# first installs the Debian packages it needs and the machine lacks (tools/check-deps).
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
DEMO_BOARD ?= $(CURDIR)/demo-board
PREFIX     ?= /usr/local
FUZZ_BUILD ?= build-fuzz
WINDOWS_BUILD ?= build-windows
# make test runs each fuzzer briefly from its seeds, make fuzz for longer; FUZZ_SECONDS
# given on the command line sets both.
TEST_FUZZ_SECONDS := $(or $(FUZZ_SECONDS),20)
FUZZ_SECONDS ?= 60
# Fuzz targets write small boards for every input: a memory file system keeps that fast.
FUZZ_TMP ?= $(shell test -d /dev/shm -a -w /dev/shm && echo /dev/shm || echo /tmp)
FUZZ_TARGETS := fuzz_line_rules fuzz_text_files fuzz_configuration fuzz_board_files

CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)

# The builds below print their progress without the sub-makes' directory lines.
MAKEFLAGS += --no-print-directory

.PHONY: all build test test-plain test-asan test-fuzz demo install package bench fuzz windows package-windows test-windows deps clean

all: build

deps:
	@tools/check-deps --install build

# The program alone: it needs only what it links.
build: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j$(JOBS) --target talvorn

# Every test, again under the sanitizers, then the fuzzers built with clang and run
# briefly from their seeds, so that neither the clang build nor a fuzzer breaks unseen,
# and what has its Windows side so far, built with mingw-w64 and tested under Wine.
test: test-plain test-asan test-fuzz test-windows
	@echo "make test: passed: $$(cd $(BUILD) && ctest -N | sed -n 's/^Total Tests: //p') tests, the same under" \
	  "AddressSanitizer and UndefinedBehaviorSanitizer, $(words $(FUZZ_TARGETS)) fuzzers for $(TEST_FUZZ_SECONDS) s each," \
	  "and $$(cd $(WINDOWS_BUILD) && ctest -N | sed -n 's/^Total Tests: //p') Windows tests under Wine"

test-plain:
	@tools/check-deps --install test
	$(CONFIGURE) -DTALVORN_TESTS=ON -DTALVORN_BENCH=ON
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan:
	@tools/check-deps --install test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTALVORN_SANITIZE=ON -DTALVORN_TESTS=ON -DTALVORN_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j$(JOBS)

# Each fuzzer briefly, from a fixed seed so that a run of the tests repeats the last;
# make fuzz explores anew each time.
test-fuzz:
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(TEST_FUZZ_SECONDS) FUZZ_SEED=1

# Makes a fresh sample board and starts Talvorn on it in this terminal. The program is
# linked into the board's tool directory, where its TALVORN.CFG lives. Only the program and
# the board maker are built: the tests and the benchmark are not needed to try it.
demo: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j$(JOBS) --target talvorn make_sample_board
	rm -rf $(DEMO_BOARD)
	$(BUILD)/make_sample_board $(DEMO_BOARD)
	ln -sf $(CURDIR)/$(BUILD)/talvorn $(DEMO_BOARD)/TALVORN/talvorn
	cd $(DEMO_BOARD) && ./TALVORN/talvorn

# The program, talvorn(1) and a sample TALVORN.CFG under PREFIX (DESTDIR for staging).
# Stripped, as a package installs it: the debug information stays in the build.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX) --strip

# A Debian package of what make install installs, in $(BUILD)/.
package:
	@tools/check-deps --install package
	$(CONFIGURE)
	cmake --build $(BUILD) -j$(JOBS) --target talvorn
	cd $(BUILD) && cpack -G DEB

bench:
	@tools/check-deps --install bench
	$(CONFIGURE) -DTALVORN_BENCH=ON
	cmake --build $(BUILD) -j$(JOBS) --target talvorn_bench
	$(BUILD)/bench/talvorn_bench

# libFuzzer targets, built with clang apart from the tests; the program itself is built
# there too, so a clang error shows. Each runs FUZZ_SECONDS from its seeds in
# fuzz/seeds/<target>/, keeps what it learns in $(FUZZ_BUILD)/corpus/<target>/ and
# writes any input that breaks it to $(FUZZ_BUILD)/findings/<target>/.
fuzz:
	@tools/check-deps --install fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVORN_FUZZ=ON -DTALVORN_TESTS=OFF -DTALVORN_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target talvorn $(FUZZ_TARGETS)
	@failed=""; for target in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$target $(FUZZ_BUILD)/findings/$$target; \
	  echo "== $$target: $(FUZZ_SECONDS) s"; \
	  TMPDIR=$(FUZZ_TMP) $(FUZZ_BUILD)/fuzz/$$target -max_total_time=$(FUZZ_SECONDS) $(if $(FUZZ_SEED),-seed=$(FUZZ_SEED)) -timeout=20 -len_control=0 \
	    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/findings/$$target/ \
	    $(FUZZ_BUILD)/corpus/$$target fuzz/seeds/$$target || failed="$$failed $$target"; \
	done; \
	if [ -n "$$failed" ]; then echo "Fuzzing found faults in:$$failed (inputs in $(FUZZ_BUILD)/findings/)"; exit 1; fi

# Cross-compiled for Windows with mingw-w64: what has its Windows side so far (the top
# CMakeLists.txt says what), static, in $(WINDOWS_BUILD)/.
WINDOWS_CONFIGURE = cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
windows:
	@tools/check-deps --install windows
	$(WINDOWS_CONFIGURE)
	cmake --build $(WINDOWS_BUILD) -j$(JOBS)

# A zip for Windows, in $(WINDOWS_BUILD)/: talvorn.exe, the sample TALVORN.CFG, the README
# and the manual as text.
package-windows:
	@tools/check-deps --install windows
	$(WINDOWS_CONFIGURE)
	cmake --build $(WINDOWS_BUILD) -j$(JOBS) --target package_windows

# The Windows build's tests under Wine, through CMake's emulator, and the Windows board
# maker and program against the Linux ones. Wine makes its prefix in the build directory
# first.
test-windows:
	@tools/check-deps --install windows build
	$(CONFIGURE)
	cmake --build $(BUILD) -j$(JOBS) --target make_sample_board talvorn
	$(WINDOWS_CONFIGURE) -DTALVORN_TESTS=ON -DTALVORN_LINUX_BOARD_MAKER=$(CURDIR)/$(BUILD)/make_sample_board \
	  -DTALVORN_LINUX_PROGRAM=$(CURDIR)/$(BUILD)/talvorn
	cmake --build $(WINDOWS_BUILD) -j$(JOBS) --target all package_windows
	WINEDEBUG=-all WINEPREFIX=$(CURDIR)/$(WINDOWS_BUILD)/wine /usr/lib/wine/wine64 wineboot --init
	cd $(WINDOWS_BUILD) && ctest --output-on-failure -j$(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD) $(DEMO_BOARD)
