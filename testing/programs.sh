# shellcheck shell=bash
# Sourced by the scripts: the demo programs' table (programs.txt beside
# this file).
#   quiltwork_programs          the programs' names, one a line
#   quiltwork_title NAME        a program's window title
#   quiltwork_reads_block_file NAME
#                               true when it reads the block file
quiltwork_program_table=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/programs.txt

quiltwork_programs() {
  awk '$1 !~ /^#/ && NF { print $1 }' "$quiltwork_program_table"
}

quiltwork_title() {
  awk -v name="$1" '$1 == name { print $2; found = 1 }
    END { if (!found) { print "no program " name " in " FILENAME > "/dev/stderr"; exit 1 } }' \
    "$quiltwork_program_table"
}

quiltwork_reads_block_file() {
  [ "$(awk -v name="$1" '$1 == name { print $3 }' "$quiltwork_program_table")" = yes ]
}
