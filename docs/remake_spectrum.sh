#!/bin/sh
# Remakes docs/spectrum.svg: the 1.00 kHz sine played through a headless
# PipeWire's null sink and recorded from its monitor, by the sound-server test
# (make test-deps installs what it needs). Run from the top of the tree after
# a build: docs/remake_spectrum.sh [BUILD]
set -eu
build=${1:-build}
data=$(mktemp)
trap 'rm -f "$data"' EXIT
LPTGEN_SPECTRUM_OUT=$data "$build/test_e2e_serial" \
    --gtest_filter='PipeWire/SoundServerTones.PlayExactPureAndUnbroken/Sine1kHz'
python3 docs/spectrum_plot.py "$data" docs/spectrum.svg \
    "lptgen, 1.00 kHz sine, through PipeWire's null sink (its monitor, 65536 frames at 48 kHz)"
