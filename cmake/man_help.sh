#!/bin/sh
# help2man reads a program's --help and --version through this, which marks the help's layout for
# it: the usage, wrapped for a terminal, becomes one line (the SYNOPSIS), and a heading after a
# blank line other than the ones help2man knows ("Keys:", "Exit status:") becomes a section of its
# own, written "*Keys*" as help2man marks one. Option groups ("Window:") follow an option line
# directly and stay subsections of OPTIONS.
# Usage: GUESS_MAN_PROGRAM=path/to/program man_help.sh --help|--version
set -eu
"$GUESS_MAN_PROGRAM" "$@" | awk '
  NR == 1 && /^Usage:/ { usage = $0; joining = 1; next }
  joining && /^ +[^ ]/ { sub(/^ +/, " "); usage = usage $0; next }
  joining { print usage; joining = 0 }
  blank && /^[A-Z][^:]*:$/ && !/^(Options|Files|Examples|Environment):$/ {
    sub(/:$/, ""); print "*" $0 "*"; blank = 0; next
  }
  { print; blank = ($0 == "") }
  END { if (joining) print usage }
'
