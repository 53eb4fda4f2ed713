# Entry points for a fresh machine: `make test` installs what is missing,
# builds and runs the tests.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: all deps configure build test run install asan-test tsan-test fuzz bench clean

all: build

deps:
	scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Plays the bundled sample call in the player window. Without a display it
# decodes the sample into out/ instead and says where the files are.
run: configure
	cmake --build $(BUILD) --target sonatrix -j $(JOBS)
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD)/app/sonatrix play; \
	else \
	  echo "No display (\$$DISPLAY and \$$WAYLAND_DISPLAY are empty): exporting the sample instead of playing it."; \
	  mkdir -p out && \
	  $(BUILD)/app/sonatrix export app/sample/sample.ogg --wav out/sample.wav \
	    --events out/sample.events.jsonl --png out/sample.png && \
	  echo "  sound:    out/sample.wav (8000 Hz, 16-bit, stereo: caller left, agent right)" && \
	  echo "  events:   out/sample.events.jsonl" && \
	  echo "  picture:  out/sample.png"; \
	fi

# Installs the program, the control library, the sample and the desktop
# entry under PREFIX.
PREFIX ?= /usr/local
install: configure
	cmake --build $(BUILD) --target sonatrix -j $(JOBS)
	cmake --install $(BUILD) --prefix $(PREFIX)

# AddressSanitizer and UndefinedBehaviorSanitizer, built with clang so that
# the libFuzzer targets come with it.
asan-test: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DSONATRIX_SANITIZE=ON -DSONATRIX_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# ThreadSanitizer on the programs where the audio thread meets the GUI thread.
tsan-test: deps
	JOBS=$(JOBS) TSAN_BUILD=$(TSAN_BUILD) scripts/tsan-test

# A bounded libFuzzer run over the decoding graph, in the sanitizer build.
FUZZ_SECONDS ?= 60
fuzz: asan-test
	scripts/fuzz $(ASAN_BUILD) $(FUZZ_SECONDS)

bench: build
	$(BUILD)/bench/sonatrix-bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)
