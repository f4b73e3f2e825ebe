# make          build everything (the programs, tests, fuzzers, benchmarks) in build/
# make run      build the two programs only, then start the program with its data in ./var
# make test     build everything, then run every test
# make asan     build with AddressSanitizer and UndefinedBehaviorSanitizer and run the tests
# make install  build the two programs for release (optimised, stripped) and install them
#               with their man pages under PREFIX (default /usr/local), staged under DESTDIR if set
# make package  the same release build as a Debian package (build-release/claimwright_*.deb)
# make bench    build, then run the engine against its peers (docs/PERFORMANCE.md)

BUILD         ?= build
ASAN_BUILD    ?= build-asan
RELEASE_BUILD ?= build-release
PREFIX        ?= /usr/local
JOBS          ?= $(shell nproc 2>/dev/null || echo 2)
PROGRAMS      := claimwright claimwright-tool

.PHONY: all bootstrap bootstrap-run configure run test asan release install package bench clean

all: $(BUILD)/claimwright

bootstrap:
	@scripts/bootstrap.sh test

bootstrap-run:
	@scripts/bootstrap.sh run

configure: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCW_TESTS=ON >/dev/null

$(BUILD)/claimwright: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only what the program needs: no test, fuzzer or benchmark is configured or built.
run: bootstrap-run
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCW_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)
	@mkdir -p var
	@cd var && ../$(BUILD)/claimwright

test: $(BUILD)/claimwright
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

asan: bootstrap
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCW_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

release: bootstrap-run
	@cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DCW_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_BUILD) -j $(JOBS) --target $(PROGRAMS)

install: release
	@DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_BUILD) --prefix "$(PREFIX)" --strip

package: release bootstrap
	@cd $(RELEASE_BUILD) && cpack -G DEB

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target peer_bench
	@$(BUILD)/bench/peer_bench $(BENCH_ARGS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RELEASE_BUILD)
