# Two commands do everything on a fresh Debian 12 machine:
#   make run   installs what building and running need, builds and starts kestrune
#   make test  installs that and the tests' tools, builds and runs every test through CTest
# make bench adds the benchmarks' tools and runs them; make install puts the
# program and its desktop entry under PREFIX (DESTDIR honoured), and
# make uninstall takes them away again.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: run test test-asan program build bench install uninstall check-format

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

# Sets the shell variable `sudo` to "sudo" where one of the folders
# `printf '%s\n' $(1)` lists (or, for one not made yet, the nearest folder
# above it that exists) is not the user's to write, and to nothing for root:
# the changes alone go through sudo, the build stays the user's.
sudo_where_needed = sudo=$$(printf '%s\n' $(1) | while IFS= read -r dir; do \
	  while [ ! -e "$$dir" ]; do dir=$$(dirname "$$dir"); done; \
	  [ -w "$$dir" ] || echo sudo; \
	done | head -n 1); \
	[ "$$(id -u)" -ne 0 ] || sudo=

# The program, stripped of its debug information, to $(DESTDIR)$(PREFIX)/bin
# and its desktop entry to share/applications, nothing else. CMake lists
# what it put in build/default/install_manifest.txt (MANIFEST), which
# `uninstall` reads. The build folder is the user's, the list may not be (an
# install run through sudo writes it as root): the last list is moved aside
# before cmake writes the new one (and back where the install fails, so that
# what it lists can still be removed), and the new one is handed to the build
# folder's owner, so that an install as the user after one as root writes
# its list and a plain `cmake --install` can replace it.
MANIFEST ?= build/default/install_manifest.txt

install: program
	@manifest=build/default/install_manifest.txt; kept=$$manifest.last; \
	rm -f -- "$$kept"; \
	if [ -e "$$manifest" ]; then mv -f -- "$$manifest" "$$kept" \
	  || { echo "install: cannot move the last install's list $$manifest aside: nothing installed" >&2; exit 1; }; fi; \
	$(call sudo_where_needed,"$(DESTDIR)$(PREFIX)/bin" "$(DESTDIR)$(PREFIX)/share/applications"); \
	if ! $$sudo env DESTDIR="$(DESTDIR)" cmake --install build/default --prefix "$(PREFIX)" --strip; then \
	  if [ -e "$$kept" ]; then \
	    mv -f -- "$$kept" "$$manifest" && echo "install: failed; the last install's list $$manifest is kept" >&2; \
	  fi; \
	  exit 1; \
	fi; \
	rm -f -- "$$kept"; \
	[ "$$(stat -c %u:%g "$$manifest")" = "$$(stat -c %u:%g build/default)" ] \
	  || $$sudo chown --reference=build/default -- "$$manifest"

# Removes the files the last install from this tree put, as its manifest
# lists them (without DESTDIR, which is given again here); they must lie
# under the same PREFIX, or nothing is removed. Where none of them is there
# (removed already, or installed under another DESTDIR), it says where it
# looked and fails; one missing beside others that are there was removed by
# hand, and is noted. Folders stay: others may share them.
uninstall:
	@manifest="$(MANIFEST)"; prefix="$(PREFIX)"; prefix=$${prefix%/}; \
	[ -f "$$manifest" ] \
	  || { echo "uninstall: no $$manifest: nothing was installed from this tree" >&2; exit 1; }; \
	files=$$(sed -e '/^$$/d' -e 's|^|$(DESTDIR)|' "$$manifest"); \
	[ -n "$$files" ] || { echo "uninstall: $$manifest lists no file: nothing to remove" >&2; exit 1; }; \
	while IFS= read -r file || [ -n "$$file" ]; do \
	  case "$$file" in \
	    "" | "$$prefix"/*) ;; \
	    *) echo "uninstall: $$file lies outside $$prefix: give make uninstall the PREFIX that make install had; nothing removed" >&2; exit 1 ;; \
	  esac; \
	done <"$$manifest" || exit 1; \
	present=$$(printf '%s\n' "$$files" | while IFS= read -r file; do \
	  if [ -e "$$file" ] || [ -L "$$file" ]; then echo "$$file"; fi; \
	done); \
	[ -n "$$present" ] || { \
	  echo "uninstall: none of the files that $$manifest lists is there (DESTDIR=\"$(DESTDIR)\"); looked for:" >&2; \
	  printf '%s\n' "$$files" | sed 's|^|  |' >&2; \
	  echo "uninstall: nothing removed: they were removed already, or make install had another DESTDIR; give make uninstall the one it had" >&2; \
	  exit 1; }; \
	$(call sudo_where_needed,"$$(printf '%s\n' "$$files" | sed -n 's|/[^/]*$$||p' | sort -u)"); \
	printf '%s\n' "$$files" | while IFS= read -r file; do \
	  if [ -e "$$file" ] || [ -L "$$file" ]; then \
	    echo "-- Removing: $$file"; $$sudo rm -f -- "$$file" || exit 1; \
	  else \
	    echo "-- Not there (removed already): $$file"; \
	  fi; \
	done
