#!/bin/sh
# help2man runs this in place of a program: `helpText.sh PROGRAM OPTION` prints what PROGRAM
# prints for OPTION, laid out as help2man reads it. Our programs' texts are written for a
# terminal; help2man wants
#   - the usage as "Usage:" and one line (ours say "usage:" and wrap a long one onto lines that
#     start with spaces and "["), for the SYNOPSIS;
#   - paragraphs apart: a line of its own that ends with ":" and introduces an indented list
#     ("Options:") gets an empty line before and after it;
#   - the "Exit codes:" paragraph in a section of its own, EXIT STATUS.
# Words and options pass unchanged.
"$1" "$2" | awk '
    NR == 1 && sub(/^usage:/, "Usage:") { usage = $0; next }
    usage != "" && /^ +\[/ { sub(/^ +/, " "); usage = usage $0; next }
    usage != "" { print usage; usage = "" }
    /^Exit codes:/ { print ""; print "*Exit status*"; print "" }
    /^[^ ].*:$/ { print ""; print; print ""; next }
    { print }
    END { if (usage != "") print usage }'
