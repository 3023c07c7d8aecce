# Everyday shortcuts. On a fresh machine ./run.sh and ./test.sh remain the way
# in: they install what is missing first.
FUZZ_SECONDS ?= 60

.PHONY: all build test run package fuzz sanitize format clean

all: build

build:
	./scripts/build.sh

test:
	./test.sh

run:
	./run.sh

# The Debian package, in build-package/.
package:
	./scripts/package.sh

# Runs the fuzzers (CFDI, ZIP package, SAT metadata) for FUZZ_SECONDS in all;
# non-zero exit on any finding.
fuzz:
	./scripts/fuzz.sh $(FUZZ_SECONDS)

# The whole test suite under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer.
sanitize:
	./scripts/sanitize-tests.sh

# Lays out every C++ file as .clang-format says (./test.sh checks it).
format:
	./scripts/check-format.sh --fix

clean:
	rm -rf build build-asan build-fuzz build-tsan build-package
