#!/bin/sh
# Checks the bash completion of tarvexk7-upgrade as bash runs it: the completion file is sourced
# into a bash under `set -eu`, with a stand-in tarvexk7-upgrade on PATH that prints a fixed ports
# document, and the completion function is called as readline calls it, line by line. Each
# mismatch is printed with what was expected and what came; the exit status is 1 when any.
#
#   tests/package/check_completion.sh [COMPLETION_FILE]
#
# (By default the file in packaging/bash-completion; check_deb.py runs it on the packaged one.)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
completion=${1:-$here/../../packaging/bash-completion/tarvexk7-upgrade}
if [ ! -f "$completion" ]; then
    echo "check_completion.sh: no completion file $completion" >&2
    exit 2
fi
completion=$(cd "$(dirname "$completion")" && pwd)/$(basename "$completion")

work=$(mktemp -d "${TMPDIR:-/tmp}/check-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# The stand-in program: answers `--json ports` only, as the real one does on a system with one
# input and five outputs (a name with spaces, one with escaped quotes and a bracket, one with colons,
# and one with a tab, which cannot be typed and is not offered).
mkdir -p "$work/bin"
cat > "$work/bin/tarvexk7-upgrade" <<'EOF'
#!/bin/sh
if [ "$*" != "--json ports" ]; then
    echo "stand-in tarvexk7-upgrade: unexpected arguments: $*" >&2
    exit 2
fi
cat <<'JSON'
{"formatVersion": 1, "command": "ports", "inputs": [{"name": "Keyboard In", "kind": "other"}], "outputs": [{"name": "Midi Through:Port-0 14:0", "kind": "other"}, {"name": "TARVEX K7 Kestrin Vale", "kind": "tarvexk7"}, {"name": "Synth \"A\" [2]", "kind": "other"}, {"name": "Tab\tIn Name", "kind": "other"}, {"name": "Zentor firmware upgrade", "kind": "bootloader"}], "ok": true, "exitCode": 0}
JSON
EOF
chmod +x "$work/bin/tarvexk7-upgrade"

# A folder to complete file names in.
mkdir -p "$work/images/sub dir"
: > "$work/images/Tarvex_K7_KV_1.11.bin"
: > "$work/images/OTHER.BIN"
: > "$work/images/notes.txt"
: > "$work/images/sub dir/inner.bin"

cat > "$work/check.bash" <<'EOF'
set -eu
shopt -s progcomp
COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
passed=0
failed=0
variables_before='' variables_after='' options_before='' options_after=''

functions_before=$(declare -F)
source "$COMPLETION"
registration=$(complete -p tarvexk7-upgrade 2>/dev/null || true)
function=${registration#*-F }
function=${function%% *}
functions_added=$(diff <(echo "$functions_before") <(declare -F) | sed -n 's/^> //p' || true)

# Readline's side: compopt only works inside a real completion, so a stand-in records requests.
requested=''
compopt() { requested+=" $*"; }

# complete LINE: what the completion function replies with the cursor at the end of LINE.
complete_line() {
    COMP_LINE=$1
    COMP_POINT=${#1}
    COMP_TYPE=9
    COMP_KEY=9
    read -ra COMP_WORDS <<<"$1" || true
    [[ $1 == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    requested=''
    local cur=${COMP_WORDS[COMP_CWORD]} prev=''
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    variables_before=$(compgen -v | sort)
    options_before=$(set +o; shopt -p)
    "$function" tarvexk7-upgrade "$cur" "$prev"
    variables_after=$(compgen -v | sort)
    options_after=$(set +o; shopt -p)
}

# show WORD...: the words one a line, each between <>, so that spaces and empty words show.
show() {
    local word
    for word in "$@"; do
        printf '      <%s>\n' "$word"
    done
}

report() {
    local name=$1 problem=$2
    failed=$((failed + 1))
    printf 'FAIL %s\n%s\n' "$name" "$problem"
}

# expect NAME LINE WORD...: the reply to LINE is exactly WORD..., in that order.
# expect_set does not mind the order (file names come in the order of the folder).
check_reply() {
    local sorted=$1 name=$2 line=$3
    shift 3
    complete_line "$line"
    local got expected
    got=$(show ${COMPREPLY[@]+"${COMPREPLY[@]}"})
    expected=$(show "$@")
    if ((sorted)); then
        got=$(sort <<<"$got")
        expected=$(sort <<<"$expected")
    fi
    if [[ $got != "$expected" ]]; then
        report "$name" "  line:     <$line>
  expected:
$expected
  got:
$got"
    elif [[ $variables_after != "$variables_before" ]]; then
        report "$name" "  the completion left variables behind: $(
            comm -13 <(echo "$variables_before") <(echo "$variables_after") | tr '\n' ' ')"
    elif [[ $options_after != "$options_before" ]]; then
        report "$name" "  the completion changed shell options: $(
            diff <(echo "$options_before") <(echo "$options_after") | sed -n 's/^> //p' | tr '\n' ' ')"
    else
        passed=$((passed + 1))
    fi
}
expect() { check_reply 0 "$@"; }
expect_set() { check_reply 1 "$@"; }

# expect_quoted NAME LINE: the reply is to go in quoted as a file name is (readline's filenames).
expect_quoted() {
    complete_line "$2"
    if [[ $requested == *'-o filenames'* ]]; then
        passed=$((passed + 1))
    else
        report "$1" "  line: <$2>: the reply is not quoted as file names are (compopt asked for:${requested:- nothing})"
    fi
}

# -- Loading: the completion registers one function for tarvexk7-upgrade, and defines nothing else.
if [[ -z $registration || $function == "$registration" ]]; then
    report "registration" "  complete -p tarvexk7-upgrade: <$registration>"
elif [[ $functions_added != "declare -f $function" ]]; then
    report "registration" "  functions added by sourcing: <$functions_added>"
else
    passed=$((passed + 1))
fi
[[ -n $registration && $function != "$registration" ]] || { echo "0 passed, $failed failed"; exit 1; }

# -- Commands.
expect "commands" 'tarvexk7-upgrade ' ports versions upgrade station reset
expect "command by prefix" 'tarvexk7-upgrade re' reset
expect "command after a global option" 'tarvexk7-upgrade --json up' upgrade
expect "global options before a command" 'tarvexk7-upgrade --' --json --quiet --verbose --help --version
expect "assignments before the program" 'LC_ALL=C tarvexk7-upgrade v' versions

# -- Each command's options, with the global ones.
expect "upgrade options" 'tarvexk7-upgrade upgrade --' \
    --version --latest --port --recover --yes --wait --log --json --quiet --verbose --help
expect "upgrade short options" 'tarvexk7-upgrade upgrade -' \
    --version --latest --port --recover --yes --wait --log --json --quiet --verbose --help -y -q -v -h
expect "station options" 'tarvexk7-upgrade station --' \
    --version --latest --parallel --count --report --recover --yes --wait --json --quiet --verbose --help
expect "station: no --latest after an image file" 'tarvexk7-upgrade station Tarvex_K7_KV_1.11.bin --c' --count
expect "no value for --count" 'tarvexk7-upgrade station --count '
expect "reset options" 'tarvexk7-upgrade reset --' --wait --json --quiet --verbose --help
expect "ports options" 'tarvexk7-upgrade ports --' --json --quiet --verbose --help
expect "versions options" 'tarvexk7-upgrade versions -' --json --quiet --verbose --help -q -v -h
expect "options given are not offered again, nor a second image, nor -v after -q" \
    'tarvexk7-upgrade upgrade --latest -y -q --port=X --wait 5 --' --recover --log --json --help
expect "no --latest after an image file" 'tarvexk7-upgrade upgrade Tarvex_K7_KV_1.11.bin --l' --log
expect "no --latest after --version V" 'tarvexk7-upgrade upgrade --version 1.10 --l' --log

# -- --port: the outputs of `tarvexk7-upgrade --json ports`, in the system's order.
expect "port names" 'tarvexk7-upgrade upgrade --port ' \
    'Midi Through:Port-0 14:0' 'TARVEX K7 Kestrin Vale' 'Synth "A" [2]' 'Zentor firmware upgrade'
expect_quoted "port names go in quoted" 'tarvexk7-upgrade upgrade --port '
expect "port names after --port=" 'tarvexk7-upgrade upgrade --port=' \
    'Midi Through:Port-0 14:0' 'TARVEX K7 Kestrin Vale' 'Synth "A" [2]' 'Zentor firmware upgrade'
expect "port by prefix" 'tarvexk7-upgrade upgrade --port T' 'TARVEX K7 Kestrin Vale'
expect "port after escaped spaces" 'tarvexk7-upgrade upgrade --port TARVEX\ K7\ K' 'TARVEX K7 Kestrin Vale'
expect "port in double quotes" 'tarvexk7-upgrade upgrade --port "TARVEX K7' 'TARVEX K7 Kestrin Vale'
expect "port in single quotes, with quotes in the name" "tarvexk7-upgrade upgrade --port 'Synth \"A" 'Synth "A" [2]'
expect "port after --port=, readline's word starting after =" 'tarvexk7-upgrade upgrade --port=Zen' 'Zentor firmware upgrade'
expect "port after a colon: readline's word starts after it" \
    'tarvexk7-upgrade upgrade --port Midi\ Through:Po' 'Port-0 14:0'
expect "port in quotes after a colon: the word starts at the quote" \
    'tarvexk7-upgrade upgrade --port "Midi Through:Po' 'Midi Through:Port-0 14:0'
expect "port for the recovery" 'tarvexk7-upgrade upgrade --recover --port Z' 'Zentor firmware upgrade'
expect "inputs are not outputs" 'tarvexk7-upgrade upgrade --port K'

# -- Free values: nothing is offered for --version V nor --wait SECONDS.
expect "no value for --wait" 'tarvexk7-upgrade upgrade --wait '
expect "no value for reset's --wait" 'tarvexk7-upgrade reset --wait='
expect "no value for --version" 'tarvexk7-upgrade upgrade --version '

# -- File names: any file after --log; firmware images (*.bin, any case) and folders for FILE.
cd "$IMAGES"
expect_set "log file" 'tarvexk7-upgrade upgrade --latest --log ' Tarvex_K7_KV_1.11.bin OTHER.BIN notes.txt 'sub dir'
expect_quoted "log file goes in quoted" 'tarvexk7-upgrade upgrade --log '
expect_set "report file" 'tarvexk7-upgrade station --latest --report ' Tarvex_K7_KV_1.11.bin OTHER.BIN notes.txt 'sub dir'
expect_set "image files and folders" 'tarvexk7-upgrade upgrade ' Tarvex_K7_KV_1.11.bin OTHER.BIN 'sub dir'
expect_set "station's image files and folders" 'tarvexk7-upgrade station ' Tarvex_K7_KV_1.11.bin OTHER.BIN 'sub dir'
expect_quoted "image file goes in quoted" 'tarvexk7-upgrade upgrade '
expect_set "image after --" 'tarvexk7-upgrade upgrade --yes -- ' Tarvex_K7_KV_1.11.bin OTHER.BIN 'sub dir'
expect "image in a folder with a space" 'tarvexk7-upgrade upgrade sub\ dir/' 'sub dir/inner.bin'
expect "image after options" 'tarvexk7-upgrade upgrade --port "TARVEX K7 Kestrin Vale" -y T' Tarvex_K7_KV_1.11.bin
expect "no image for reset" 'tarvexk7-upgrade reset T'

echo "$passed passed, $failed failed"
((failed == 0))
EOF

cd "$work"
PATH="$work/bin:$PATH" COMPLETION="$completion" IMAGES="$work/images" bash --norc --noprofile "$work/check.bash"
