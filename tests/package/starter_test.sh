#!/usr/bin/env bash
# The starter (installed as `hopolo` and `hopolo-start`) in a table of environments, each run
# from a folder of its own with arguments to pass on, against a stand-in program that records
# the folder it was started in, the failure it was given, HOME and its arguments. Either the
# program starts in the one list folder, or it is given the folder and the reason to show, the
# status is not 0 and nothing is created anywhere. The user's password database entry comes
# from a stand-in getent. Rows marked "user" run as nobody when the test runs as root, who may
# write anywhere.
#   starter_test.sh STARTER
set -uo pipefail
starter=$1
t=$(mktemp -d)
trap 'chmod -R u+rwx "$t"; rm -rf "$t"' EXIT
chmod 755 "$t"
mkdir -p "$t/bin" "$t/lib/hopolo" "$t/tools" "$t/record"
chmod 777 "$t/record"
cp "$starter" "$t/bin/hopolo"
ln -s hopolo "$t/bin/hopolo-start"
cat >"$t/lib/hopolo/hopolo" <<'EOF'
#!/bin/sh
{
    pwd
    echo "${HOPOLO_FOLDER_FAILED-}"
    echo "${HOPOLO_FOLDER_REASON-}"
    echo "${HOME-}"
    echo "$#"
    for a in "$@"; do printf '%s\n' "$a"; done
} >"$RECORD"
# As the program: told of a failure, it shows it and ends with 1.
[ -z "${HOPOLO_FOLDER_FAILED+x}" ]
EOF
cat >"$t/tools/getent" <<'EOF'
#!/bin/sh
[ "$1 $2" = "passwd $(id -u)" ] && [ -n "$PASSWD_HOME" ] &&
    echo "user:x:$(id -u):$(id -g):User:$PASSWD_HOME:/bin/sh"
EOF
chmod 755 "$t/lib/hopolo/hopolo" "$t/tools/getent"

user=()
if [ "$(id -u)" = 0 ]; then
    user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

# label | set-up | environment | the list folder, or the failed folder | reason (part), empty for
# a start | HOME the program gets, empty: not checked | who runs it. $c is the row's folder,
# with home/ (HOME), pw/ (the password database's home) and typed/ (where the starter is typed).
rows=(
    'absolute XDG_DATA_HOME||HOME=$c/home XDG_DATA_HOME=$c/data|$c/data/hopolo|||'
    'relative XDG_DATA_HOME is ignored||HOME=$c/home XDG_DATA_HOME=data|$c/home/.local/share/hopolo|||'
    'empty XDG_DATA_HOME is ignored||HOME=$c/home XDG_DATA_HOME=|$c/home/.local/share/hopolo|||'
    'missing XDG_DATA_HOME||HOME=$c/home|$c/home/.local/share/hopolo|||'
    'XDG_DATA_HOME beginning with a dash||HOME=$c/home XDG_DATA_HOME=-p|$c/home/.local/share/hopolo|||'
    'no HOME: the password database'"'"'s||PASSWD_HOME=$c/pw|$c/pw/.local/share/hopolo||$c/pw|'
    'relative HOME: the password database'"'"'s||HOME=home PASSWD_HOME=$c/pw|$c/pw/.local/share/hopolo||$c/pw|'
    'no HOME anywhere||XDG_DATA_HOME=relative|~/.local/share/hopolo|Der Benutzerordner ist unbekannt||'
    'data folder a file|mkdir -p $c/data && : >$c/data/hopolo|HOME=$c/home XDG_DATA_HOME=$c/data|$c/data/hopolo|( $c/data/hopolo ) ist kein Ordner, sondern eine Datei.||'
    'a file on the way|: >$c/data|HOME=$c/home XDG_DATA_HOME=$c/data/sub|$c/data/sub/hopolo|( $c/data ) ist kein Ordner, sondern eine Datei.||'
    'no permission to make it|mkdir -m 555 $c/locked|HOME=$c/home XDG_DATA_HOME=$c/locked/data|$c/locked/data/hopolo|Keine Berechtigung, im Ordner ( $c/locked ) einen Ordner anzulegen.||user'
    'no permission to use it|mkdir -p $c/data/hopolo && chmod 555 $c/data/hopolo|HOME=$c/home XDG_DATA_HOME=$c/data|$c/data/hopolo|Keine Berechtigung, diesen Ordner zu benutzen.||user'
)

status=0
fail() {
    echo "FAIL: $label: $*"
    status=1
}
n=0
for row in "${rows[@]}"; do
    IFS='|' read -r label setup environment want reason home who <<<"$row"
    n=$((n + 1))
    c=$t/$n
    mkdir -p "$c/home" "$c/pw" "$c/typed"
    chmod -R 777 "$c"
    eval "$setup"
    eval "want=\"$want\" reason=\"$reason\" home=\"$home\" environment=\"$environment\""
    before=$(cd "$c" && find . | sort)
    runner=()
    [ "$who" = user ] && runner=("${user[@]}")
    # Both names, by turns: the second is the link to the first.
    name=hopolo
    [ $((n % 2)) = 0 ] && name=hopolo-start
    rm -f "$t/record/given"
    # shellcheck disable=SC2086 # the environment is a list of assignments
    (cd "$c/typed" && exec "${runner[@]}" env -i PATH="$t/tools:/usr/bin:/bin" RECORD="$t/record/given" \
        $environment "$t/bin/$name" -x 'a b' '' --) 2>/dev/null
    started=$?
    if [ ! -f "$t/record/given" ]; then
        fail "the program was not started (status $started)"
        continue
    fi
    mapfile -t given <"$t/record/given"
    [ "${given[*]:4}" = "4 -x a b  --" ] && [ "${given[6]}" = "a b" ] && [ "${given[7]}" = "" ] ||
        fail "the arguments arrived as: ${given[*]:4}"
    [ -z "$(ls -A "$c/typed")" ] || fail "wrote into the folder it was typed in: $(ls -A "$c/typed")"
    [ -z "$home" ] || [ "${given[3]}" = "$home" ] || fail "HOME is ${given[3]}, not $home"
    if [ -z "$reason" ]; then
        [ "$started" = 0 ] || fail "status $started"
        [ "${given[0]}" = "$want" ] || fail "started in ${given[0]}, not $want"
        [ -z "${given[1]}" ] || fail "told of a failure: ${given[1]}: ${given[2]}"
    else
        [ "$started" != 0 ] || fail "status 0 after a failure"
        [ "${given[1]}" = "$want" ] || fail "the failed folder given is ${given[1]}, not $want"
        [[ "${given[2]}" == *"$reason"* ]] || fail "the reason given is ${given[2]}"
        [ "${given[0]}" = / ] || fail "started in ${given[0]}"
        [ "$(cd "$c" && find . | sort)" = "$before" ] || fail "made something: $(cd "$c" && find . | sort)"
    fi
done

[ "$status" -eq 0 ] && echo "${#rows[@]} environments, each started or told as it must be"
exit "$status"
