# Two commands do everything on a fresh Debian 12 machine:
#   make run   installs what building and running need, builds and starts kestrune
#   make test  installs that and the tests' tools, builds and runs every test through CTest
# make tone shows the test tone in kestrune's window, with no sound server
# (scripts/show-tone.sh); make bench adds the benchmarks' tools and runs
# them; make install puts the program and its desktop entry under PREFIX
# (DESTDIR honoured), and make uninstall takes them away again.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

# Where make runs as root in a tree that another user owns (`sudo make
# install` as the first command in a fresh clone), the configure and build
# steps run as the tree's owner, so that build/ stays theirs and their own
# make run, make test and make install still work (where the owner cannot
# reach the tree, as in a tree root copied into its own home, they run as
# root and the whole build stays root's); installing packages and the copy
# into PREFIX stay root's. Every target that configures or builds
# goes through it: program (so run and install), build, test, test-asan and
# bench; so does the format check, which reads the tree through git (git
# refuses root a tree of another user's). The tests run as whoever runs
# make, and what they write in the build folder is handed back to the
# owner afterwards.
as_owner = ./scripts/as-tree-owner.sh
# Every configure step: a build folder configured in another place (the
# tree moved, copied or unpacked elsewhere) is configured afresh here, and
# one configured here, also through a link, keeps the paths it has.
configure = $(as_owner) ./scripts/configure.sh

.PHONY: run tone test test-asan program tone-programs build bench install uninstall check-format

# Quick, before any build: every C and C++ file is formatted, and Qt headers
# stay in the Qt half of the platform, also through our own includes.
check-format:
	@./scripts/install-deps.sh test
	@$(as_owner) ./scripts/check-format.sh

# The program alone; with the test tone's maker for `make tone`, whose set
# of packages adds a virtual X server and xwd where no display is named.
program: purpose := run
program: targets := kestrune
tone-programs: purpose := tone
tone-programs: targets := kestrune stereo_tone
program tone-programs:
	@./scripts/install-deps.sh $(purpose)
	@$(configure) default
	@$(as_owner) cmake --build --preset default --target $(targets) -j $(JOBS)

run: program
	./build/default/app/kestrune

tone: tone-programs
	./scripts/show-tone.sh ./build/default/app/kestrune ./build/default/app/stereo_tone

# Everything the tests need built.
build:
	@./scripts/install-deps.sh test
	@$(configure) default
	@$(as_owner) cmake --build --preset default -j $(JOBS)

test: check-format build
	$(as_owner) --hand-back build/default ctest --preset default -j $(JOBS) --no-tests=error
	@$(configure) tsan
	@$(as_owner) cmake --build --preset tsan -j $(JOBS)
	$(as_owner) --hand-back build/tsan ctest --preset tsan -j $(JOBS) --no-tests=error

test-asan:
	@./scripts/install-deps.sh test
	@$(configure) asan
	@$(as_owner) cmake --build --preset asan -j $(JOBS)
	$(as_owner) --hand-back build/asan ctest --preset asan -j $(JOBS) --no-tests=error

# The micro-benchmarks, then the whole program beside xoscope (about two minutes).
bench:
	@./scripts/install-deps.sh bench
	@$(configure) default
	@$(as_owner) cmake --build --preset default -j $(JOBS)
	./build/default/bench/kestrune_bench
	./bench/whole/whole_bench.sh ./build/default/app/kestrune

# PREFIX and DESTDIR reach scripts/install.sh through the environment, as
# they were given, whatever characters they hold (make's own quoting would
# break on some, and make would expand a `$` in them).
install uninstall: override export PREFIX := $(value PREFIX)
install uninstall: override export DESTDIR := $(value DESTDIR)

# The program, stripped of its debug information, to $(DESTDIR)$(PREFIX)/bin
# and its desktop entry to share/applications, nothing else; the copy alone
# goes through sudo where the user may not write there. CMake lists what it
# put in build/default/install_manifest.txt, the list that `uninstall` reads;
# the install notes its DESTDIR beside it (scripts/install.sh).
install: program
	@./scripts/install.sh install build/default

# Removes the files the last install from this tree put, as its list names
# them; it must be given that install's PREFIX and DESTDIR, or nothing is
# removed. Folders stay: others may share them.
uninstall:
	@./scripts/install.sh uninstall build/default
