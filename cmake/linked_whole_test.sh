#!/bin/sh
# linked_whole_test.sh PROGRAM: PROGRAM is a position-independent program
# with no program interpreter (linked with -static-pie), and it starts:
# without an editor it ends with status 1.
set -eu
program=$1
headers=$(readelf -hlW "$program") || { echo "linked_whole_test: readelf cannot read $program" >&2; exit 1; }
if echo "$headers" | grep -q 'Requesting program interpreter'; then
  echo "linked_whole_test: $program is linked dynamically, not whole: the fast start is lost" >&2
  exit 1
fi
echo "$headers" | grep -q 'Type: *DYN' || { echo "linked_whole_test: $program is not position-independent" >&2; exit 1; }
status=0
"$program" >/dev/null 2>&1 </dev/null || status=$?
[ "$status" -eq 1 ] || { echo "linked_whole_test: $program ended with status $status, not 1" >&2; exit 1; }
echo "$program is linked whole (static-pie) and starts"
