#!/bin/sh
# The program under a file-size limit: writing past it must fail with a message and an exit
# status, not end the program by the limit's signal. Usage: file-size-limit.sh PROGRAM
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'Title : Castle\r\nDescription : A keep above the lake\r\n' >"$dir/in.txt"
(
  ulimit -f 1 # 512 or 1024 bytes, less than any map text file
  exec "$program" --compile "$dir/in.txt" --output "$dir/out.txt"
) 2>"$dir/error"
status=$?
cat "$dir/error"
if [ "$status" -ne 1 ]; then
  echo "expected exit status 1 for a failed write, got $status" >&2
  exit 1
fi
grep -q 'File too large' "$dir/error" || { echo "the message does not say why" >&2; exit 1; }
