#!/bin/bash
# The bash completion's reading of --help: what each option takes, as the completion offers it.
# Usage: CheckCompletion.sh COMPLETION_SCRIPT RENDERER
set -u
# Only the helper is used; the completion's own registration needs no bash-completion here.
complete() { :; }
# shellcheck source=/dev/null
source "$1"
renderer=$2

failures=0
expect() {
    local option=$1 expected=$2 actual
    actual=$(_corvath_render_argument "$renderer" "$option")
    if [[ $actual != "$expected" ]]; then
        echo "$option: the completion reads '$actual' from --help, expected '$expected'"
        failures=$((failures + 1))
    fi
}

expect -o FILE
expect --out FILE
expect --out-dir DIR
expect --plot FILE.png
expect --bits '16|24|32f'
expect -j N
expect --jobs N
expect --quality 0..10
expect --punch 0..100
expect -f ''
expect -n ''
expect --no-clobber ''
expect --json ''
exit $((failures > 0))
