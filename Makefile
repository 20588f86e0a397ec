# The two commands a developer needs first: `make demo` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
DEMO_BOARD ?= $(CURDIR)/demo-board
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# Fuzz targets write small boards for every input: a memory file system keeps that fast.
FUZZ_TMP ?= $(shell test -d /dev/shm -a -w /dev/shm && echo /dev/shm || echo /tmp)
FUZZ_TARGETS := fuzz_line_rules fuzz_text_files fuzz_configuration fuzz_board_files

.PHONY: all build test test-plain test-asan demo bench fuzz deps clean

all: build

deps:
	@tools/check-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

test: test-plain test-asan

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTALVORN_SANITIZE=ON -DTALVORN_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j$(JOBS)

# Makes a fresh sample board and starts Talvorn on it in this terminal. The program is
# linked into the board's tool directory, where its TALVORN.CFG lives. Only the program and
# the board maker are built: the tests and the benchmark are not needed to try it.
demo: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS) --target talvorn make_sample_board
	rm -rf $(DEMO_BOARD)
	$(BUILD)/make_sample_board $(DEMO_BOARD)
	ln -sf $(CURDIR)/$(BUILD)/talvorn $(DEMO_BOARD)/TALVORN/talvorn
	cd $(DEMO_BOARD) && ./TALVORN/talvorn

bench: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS) --target talvorn_bench
	$(BUILD)/bench/talvorn_bench

# libFuzzer targets, built with clang apart from the tests (make test never needs them).
# Each runs FUZZ_SECONDS from its seeds in fuzz/seeds/<target>/, keeps what it learns in
# $(FUZZ_BUILD)/corpus/<target>/ and writes any input that breaks it to
# $(FUZZ_BUILD)/findings/<target>/.
fuzz:
	@command -v clang++ >/dev/null 2>&1 || { echo "make fuzz needs clang++ and libclang-rt-dev (apt-get install clang libclang-rt-dev)"; exit 1; }
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVORN_FUZZ=ON -DTALVORN_TESTS=OFF -DTALVORN_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target $(FUZZ_TARGETS)
	@failed=""; for target in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$target $(FUZZ_BUILD)/findings/$$target; \
	  echo "== $$target: $(FUZZ_SECONDS) s"; \
	  TMPDIR=$(FUZZ_TMP) $(FUZZ_BUILD)/fuzz/$$target -max_total_time=$(FUZZ_SECONDS) -timeout=20 -len_control=0 \
	    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/findings/$$target/ \
	    $(FUZZ_BUILD)/corpus/$$target fuzz/seeds/$$target || failed="$$failed $$target"; \
	done; \
	if [ -n "$$failed" ]; then echo "Fuzzing found faults in:$$failed (inputs in $(FUZZ_BUILD)/findings/)"; exit 1; fi

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(DEMO_BOARD)
