#!/bin/sh
# Windows PowerShell's stand-in: records its arguments, one a line, and the script it was given
# (the argument after -File) beside itself, then renames the record into place in one step.
here=$(dirname "$0")
record="$here/record.txt"
: > "$record.part"
script=""
take_next=0
for argument in "$@"; do
  printf '%s\n' "$argument" >> "$record.part"
  if [ "$take_next" = 1 ]; then script="$argument"; fi
  if [ "$argument" = "-File" ]; then take_next=1; else take_next=0; fi
done
cp "$script" "$here/script.ps1" 2>/dev/null
mv "$record.part" "$record"
