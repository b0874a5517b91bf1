#!/bin/sh
# help2man reads a program's --help and --version through this, which marks the help's layout for
# it: the usage, wrapped for a terminal, becomes one line (help2man takes it out), and a heading after a blank line other than the ones help2man knows ("Keys:", "Exit status:")
# becomes a section of its own, written "*Keys*" as help2man marks one. Option groups ("Window:")
# follow an option line directly and stay subsections of OPTIONS.
# With --include IN OUT it writes help2man's include file OUT: IN, and a SYNOPSIS made from the
# help's usage lines, each option whole on a line (help2man's own would break "--no-config" at its
# hyphen).
# Usage: GUESS_MAN_PROGRAM=path/to/program man_help.sh --help|--version|--include IN OUT
set -eu
if [ "$1" = --include ]; then
  {
    cat "$2"
    echo "[SYNOPSIS]"
    "$GUESS_MAN_PROGRAM" --help | awk '
      NR == 1 { if ($1 != "Usage:") exit 1; usage = $0; next }
      /^ +[^ ]/ && !done { usage = usage " " $0; next }
      { done = 1 }
      END {
        sub(/^Usage: +/, "", usage)
        split(usage, words, " ")
        print ".ad l"  # ragged right, as the options are listed, not spread along the line
        print ".B " words[1]
        line = ""
        for (i = 2; i in words; i++) {
          line = line (line == "" ? "" : "\\ ") words[i]
          if (line ~ /\]$/) { print Roff(line); line = "" }
        }
        print ".ad b"
      }
      # "[--scale N]" as "[\fB\-\-scale\fR\ \fIN\fR]": names bold, values italic, unbreakable.
      function Roff(token,   inner, parts, n, k, out, spelt) {
        inner = substr(token, 2, length(token) - 2)
        n = split(inner, parts, "|")
        out = "\\&["  # a line that starts with "[" would be a section of the include file
        for (k = 1; k <= n; k++) {
          spelt = parts[k]
          if (match(spelt, /\\ /)) spelt = "\\fB" substr(spelt, 1, RSTART - 1) "\\fR\\ \\fI" substr(spelt, RSTART + 2) "\\fR"
          else spelt = "\\fB" spelt "\\fR"
          gsub(/-/, "\\-", spelt)
          out = out (k > 1 ? "|" : "") spelt
        }
        return out "]"
      }
    '
  } >"$3"
  exit
fi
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
