# Sourced by the scripts in bench/ that time runs: what they read off a run
# and how they say where and when it ran.
#   . "$(dirname "$0")/support/measuring.sh"

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The counts that sdlm run --benchmark prints (file), on one line.
counts_of() { grep -E '^(steps|ones|checksum) ' "$1" | tr '\n' ' '; }

# The value of a "name value" line of file.
value_of() { sed -n "s/^$1 //p" "$2"; }

# "machine: CPU, cores, memory, kernel".
machine_line() {
    echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores," \
        "$(free -g | awk '/^Mem:/ { print $2 }') GiB, $(uname -r)"
}

# "WHAT: date, load average", for the start and the end of a run of figures.
moment() { echo "$1: $(date -u '+%Y-%m-%d %H:%M:%S UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"; }
