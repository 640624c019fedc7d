#!/usr/bin/env bash
# Runs one GoogleTest executable whole, in one process and in a shuffled order, so that a test that
# leans on what an earlier one left behind, or leaves something behind, fails. ctest's one process
# per test hides both. The seed is new at every run; BONGARO_SHUFFLE_SEED=N repeats one.
#
#   run_shuffled.sh TEST_BINARY [GTEST_ARGUMENTS...]
set -uo pipefail
binary=$1
shift
seed=${BONGARO_SHUFFLE_SEED:-$(( (RANDOM << 15 | RANDOM) % 99999 + 1 ))}
if ! [[ $seed =~ ^[0-9]+$ ]] || [ "$seed" -lt 1 ] || [ "$seed" -gt 99999 ]; then
  echo "run_shuffled: BONGARO_SHUFFLE_SEED must be a number from 1 to 99999, not '$seed'" >&2
  exit 2
fi
echo "shuffle seed $seed (BONGARO_SHUFFLE_SEED=$seed repeats this order)"
"$binary" --gtest_shuffle --gtest_random_seed="$seed" "$@"
status=$?
if [ "$status" -ne 0 ]; then
  echo "$(basename "$binary") failed in the order of shuffle seed $seed" \
       "(BONGARO_SHUFFLE_SEED=$seed ctest -R '$(basename "$binary")\.Shuffled' repeats it)" >&2
fi
exit "$status"
