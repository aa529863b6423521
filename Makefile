# Set-up and everyday commands. `make run` and `make test` do everything a fresh
# machine needs: they check the build tools, install what is missing (as root),
# configure and build.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=

.PHONY: all run test test-deps test-vm bench deps clean format build-all

all: $(BUILD)/lptgen

# Debian package for each thing the build needs, and how to tell it is there.
DEPS := g++:g++ cmake:cmake \
        /usr/include/gtest/gtest.h:libgtest-dev \
        /usr/include/ncurses.h:libncurses-dev \
        /usr/include/alsa/asoundlib.h:libasound2-dev
# What only the tests need, so `make run` asks for none of it: tmux drives the
# program; sox and python3 read recordings as the user's guide does; the X terminal
# test takes an X server without a display, xterm, xdotool, a fixed font and
# ImageMagick's import. The sound card tests run a headless PipeWire with its
# ALSA plugin, its PulseAudio service and a session bus; pactl and parecord
# make and record its null sink (Debian's pipewire-alsa conflicts with the
# pulseaudio package, which is not needed). Ctrl-Z is tried at the prompt of
# dash, bash, zsh and fish. Lab software drives the SCPI socket: a PyMeasure
# function-generator driver through PyVISA's pure-Python backend.
TEST_DEPS := tmux:tmux sox:sox python3:python3 zsh:zsh fish:fish \
        /usr/lib/python3/dist-packages/pymeasure/__init__.py:python3-pymeasure \
        /usr/lib/python3/dist-packages/pyvisa_py/__init__.py:python3-pyvisa-py \
        Xvfb:xvfb xterm:xterm xdotool:xdotool import:imagemagick \
        /usr/share/fonts/X11/misc/9x15.pcf.gz:xfonts-base \
        pipewire:pipewire wireplumber:wireplumber pipewire-pulse:pipewire-pulse \
        /usr/share/alsa/alsa.conf.d/50-pipewire.conf:pipewire-alsa \
        pactl:pulseaudio-utils dbus-daemon:dbus

deps:
	@missing=""; \
	for dep in $(DEPS); do \
	    what=$${dep%%:*}; pkg=$${dep##*:}; \
	    case $$what in \
	        /*) [ -e $$what ] || missing="$$missing $$pkg" ;; \
	        *) command -v $$what >/dev/null 2>&1 || missing="$$missing $$pkg" ;; \
	    esac; \
	done; \
	if [ -n "$$missing" ]; then \
	    if [ "$$(id -u)" = 0 ]; then \
	        echo "installing:$$missing"; \
	        apt-get -o DPkg::Lock::Timeout=600 update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 $$missing; \
	    else \
	        echo "missing build dependencies; install them with: sudo apt-get install$$missing" >&2; \
	        exit 1; \
	    fi; \
	fi

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

# The program alone: `make run` waits for no test program. `make test` builds
# the rest (the tests, the benchmark).
$(BUILD)/lptgen: deps $(BUILD)/CMakeCache.txt FORCE
	cmake --build $(BUILD) -j $(JOBS) --target lptgen

build-all: deps $(BUILD)/CMakeCache.txt FORCE
	cmake --build $(BUILD) -j $(JOBS)

FORCE:

run: $(BUILD)/lptgen
	./$(BUILD)/lptgen $(ARGS)

test-deps:
	@$(MAKE) --no-print-directory deps DEPS="$(DEPS) $(TEST_DEPS)"

test: test-deps build-all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The program on the real parallel-port driver in a virtual PC (QEMU, Debian's
# kernel); installs what it needs as root. See docs/DEVELOPMENT.md.
test-vm: $(BUILD)/lptgen
	tests/vm/run.sh $(BUILD)

# The players the bench measures the program beside, on the tests' headless
# PipeWire (pw-play, paplay, sox to ALSA's default), and tmux to work the
# program, which section 11 runs as built.
BENCH_DEPS := tmux:tmux sox:sox pw-play:pipewire-bin pactl:pulseaudio-utils \
        pipewire:pipewire wireplumber:wireplumber pipewire-pulse:pipewire-pulse \
        /usr/share/alsa/alsa.conf.d/50-pipewire.conf:pipewire-alsa dbus-daemon:dbus

bench: deps $(BUILD)/CMakeCache.txt FORCE
	@$(MAKE) --no-print-directory deps DEPS="$(DEPS) $(BENCH_DEPS)"
	cmake --build $(BUILD) -j $(JOBS) --target lptgen lptgen_bench
	./$(BUILD)/lptgen_bench

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)

# ==== install, uninstall and the Debian package ====
# sudo make install [PREFIX=/usr/local] [DESTDIR=...]; make uninstall with the same.
PREFIX ?= /usr/local
DESTDIR ?=
DEB_BUILD ?= build-deb
# The manual page's checks in `make test`; dpkg-shlibdeps and file for `make deb`.
TEST_DEPS += groff:groff-base mandoc:mandoc
DEB_DEPS := dpkg-shlibdeps:dpkg-dev file:file

# The version, as project() in CMakeLists.txt gives it.
VERSION := $(shell sed -n 's/^project.lptgen VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

.PHONY: install uninstall deb version

version:
	@echo $(VERSION)

install: $(BUILD)/lptgen
	packaging/install.sh install "$(BUILD)" "$(PREFIX)" "$(DESTDIR)"

uninstall:
	packaging/install.sh uninstall "$(BUILD)" "$(PREFIX)" "$(DESTDIR)"

# lptgen_<version>_<arch>.deb here, built apart from the development build with
# Debian's hardening flags; checked with lintian where it is installed.
deb:
	@$(MAKE) --no-print-directory deps DEPS="$(DEPS) $(DEB_DEPS)"
	flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get $$1; }; \
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DLPTGEN_TESTS=OFF \
	    -DLPTGEN_WERROR=OFF -DLPTGEN_PACKAGE=ON -DCMAKE_INSTALL_PREFIX=/usr \
	    -DCMAKE_CXX_FLAGS="$$(flags CPPFLAGS) $$(flags CXXFLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$$(flags LDFLAGS)" $(CMAKE_FLAGS)
	cmake --build $(DEB_BUILD) -j $(JOBS)
	rm -f $(DEB_BUILD)/lptgen_*.deb
	cd $(DEB_BUILD) && cpack -G DEB
	@deb=$$(cd $(DEB_BUILD) && ls lptgen_*.deb); mv "$(DEB_BUILD)/$$deb" .; \
	if command -v lintian >/dev/null 2>&1; then \
	    echo "lintian $$deb"; lintian --fail-on error "$$deb"; \
	else \
	    echo "lintian not found: $$deb not checked"; \
	fi; \
	echo "built $$deb"
# ==== end install ====
