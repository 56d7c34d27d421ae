#!/bin/sh
# Builds the tests with AddressSanitizer + UndefinedBehaviorSanitizer and runs them all, then the
# upload, simulator and parallel station tests with ThreadSanitizer (replies, the simulated controller
# and the parallel station's units cross threads).
# SANITIZERS="address" or "thread" runs one of the two (default: both).
set -eu
cd "$(dirname "$0")/.."
LOCK=scripts/with-build-lock.sh
CONFIG=${CONFIG:-RelWithDebInfo}   # optimised, with debug info for readable reports

build () # dir sanitizers targets...
{
    dir=$1; sanitizers=$2; shift 2
    generator=""
    [ -f "$dir/CMakeCache.txt" ] || generator="-G Ninja"
    $LOCK cmake -S . -B "$dir" $generator -DCMAKE_BUILD_TYPE="$CONFIG" -DUPGRADER_SANITIZE="$sanitizers" >/dev/null
    $LOCK cmake --build "$dir" -j2 --target "$@"
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$(pwd)/scripts/tsan.supp"

SANITIZERS=${SANITIZERS:-address thread}
for sanitizer in $SANITIZERS; do
    case $sanitizer in
        address|thread) ;;
        *) echo "SANITIZERS: unknown '$sanitizer' (address, thread)" >&2; exit 2 ;;
    esac
done

# The command line's tests also run its demo program as a process of its own.
case " $SANITIZERS " in *" address "*)
    build build-asan "address,undefined" upgrader_test_suites TarvexK7UpgradeDemo
    (cd build-asan && ../scripts/with-display.sh ctest --output-on-failure)
esac

case " $SANITIZERS " in *" thread "*)
    build build-tsan thread device_tests simulator_tests cli_tests TarvexK7UpgradeDemo
    (cd build-tsan && ctest --output-on-failure -R '^(device|simulator)$')
    # The parallel station: a thread per unit, beside the station's own and the simulator's.
    (cd build-tsan && ../tests/cli/run-wrapped.sh ./cli_tests --gtest_filter='ParallelStation.*:StopSignals.AParallel*')
esac
