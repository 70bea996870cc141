# Two commands do everything on a fresh Debian 12 machine:
#   make run   installs what building and running need, builds and starts kestrune
#   make test  installs that and the tests' tools, builds and runs every test through CTest
# make bench adds the benchmarks' tools and runs them; make install puts the
# program and its desktop entry under PREFIX (DESTDIR honoured).
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: run test test-asan program build bench install check-format

# Quick, before any build: every C and C++ file is formatted, and Qt headers
# stay in the Qt half of the platform, also through our own includes.
check-format:
	@./scripts/install-deps.sh test
	@./scripts/check-format.sh

# The program alone.
program:
	@./scripts/install-deps.sh run
	@cmake --preset default >/dev/null
	@cmake --build --preset default --target kestrune -j $(JOBS)

run: program
	./build/default/app/kestrune

# Everything the tests need built.
build:
	@./scripts/install-deps.sh test
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)

test: check-format build
	ctest --preset default -j $(JOBS) --no-tests=error
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS) --no-tests=error

test-asan:
	@./scripts/install-deps.sh test
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS) --no-tests=error

# The micro-benchmarks, then the whole program beside xoscope (about two minutes).
bench:
	@./scripts/install-deps.sh bench
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)
	./build/default/bench/kestrune_bench
	./bench/whole/whole_bench.sh ./build/default/app/kestrune

# The program to $(DESTDIR)$(PREFIX)/bin and its desktop entry to
# share/applications, nothing else. Built as the user; the copy alone goes
# through sudo where a folder it writes to is not the user's to write.
install: program
	@sudo=; \
	for dir in "$(DESTDIR)$(PREFIX)/bin" "$(DESTDIR)$(PREFIX)/share/applications"; do \
	  while [ ! -e "$$dir" ]; do dir=$$(dirname "$$dir"); done; \
	  [ -w "$$dir" ] || sudo=sudo; \
	done; \
	[ "$$(id -u)" -ne 0 ] || sudo=; \
	$$sudo env DESTDIR="$(DESTDIR)" cmake --install build/default --prefix "$(PREFIX)"
