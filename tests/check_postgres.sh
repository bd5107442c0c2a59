#!/usr/bin/env bash
# Starts a PostgreSQL server of the test's own in a scratch folder (initdb and
# pg_ctl, a free port on 127.0.0.1, its socket in the folder, a user zqv with
# the password "secret"), checks each golden of golden_postgres/ against it
# with check_golden.sh, the server's port written PORT in the output, then
# checks that the rows a session leaves are the rows psql shows; the server
# is stopped however the test ends. Run as root, the server runs as the
# postgres user, as the server refuses root.
#   check_postgres.sh FACTS INITDB PG_CTL PSQL FIXTURE JSON-CHECKER -- ZQVHOST...
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
facts=$1 initdb=$2 pg_ctl=$3 psql=$4 fixture=$5 json_check=$6
shift 7
scratch=$(mktemp -d /tmp/zqvhost-pg.XXXXXX)
as_server=()
if [ "$(id -u)" = 0 ]; then
    id postgres >/dev/null 2>&1 || { echo "FAIL: run as root, and no postgres user"; exit 1; }
    chown postgres "$scratch"
    as_server=(runuser -u postgres --)
fi
stop() {
    "${as_server[@]}" "$pg_ctl" -D "$scratch/data" -m immediate stop >/dev/null 2>&1
    rm -rf "$scratch"
}
trap stop EXIT
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'secret\n' >"$scratch/password"
[ -z "${as_server[*]}" ] || chown postgres "$scratch/password"
if ! "${as_server[@]}" "$initdb" -D "$scratch/data" -U zqv --pwfile="$scratch/password" \
    --auth=scram-sha-256 -E UTF8 --locale=C >"$scratch/initdb.log" 2>&1; then
    echo "FAIL: initdb"; cat "$scratch/initdb.log"; exit 1
fi
if ! "${as_server[@]}" "$pg_ctl" -D "$scratch/data" -l "$scratch/data/server.log" -w \
    -o "-p $port -k $scratch -c listen_addresses=127.0.0.1" start >/dev/null 2>&1; then
    echo "FAIL: the server did not start"; cat "$scratch/data/server.log"; exit 1
fi

# The facts of this run: the fixture, the server, the sessions.
{
    cat "$facts"
    echo "fixture:postgres=$fixture"
    echo "fixture:pghost=127.0.0.1:$port"
    echo "fixture:pgdown=$scratch/no-server-here:$port"
    echo "fixture:session_portable=$here/sessions/portable.txt"
} >"$scratch/facts"
# zqvhost with the run's own port and folder written PORT and SCRATCH.
cat >"$scratch/zqvhost.sh" <<SCRIPT
#!/usr/bin/env bash
"\$@" >"$scratch/out" 2>"$scratch/err"
status=\$?
sed -e "s/$port/PORT/g" -e "s|$scratch|SCRATCH|g" "$scratch/out"
sed -e "s/$port/PORT/g" -e "s|$scratch|SCRATCH|g" "$scratch/err" >&2
exit \$status
SCRIPT
failed=0
for golden in "$here"/golden_postgres/*.txt; do
    if ! bash "$here/check_golden.sh" "$golden" "$scratch/facts" -- bash "$scratch/zqvhost.sh" "$@"; then
        echo "FAIL: $(basename "$golden")"
        failed=1
    fi
done

# The document: a session's calls and values, a wrong password's result.
settings=(--db-setting "Host=127.0.0.1:$port" --db-setting UserName=zqv --db-setting DatabaseName=postgres)
bash "$here/check_json.sh" 0 "$json_check" -- "$@" --json "${settings[@]}" \
    --db-setting Password=secret --sql-reset "DROP TABLE IF EXISTS pets" \
    --db-session "$here/sessions/portable.txt" "$fixture" -- \
    /status=0 /unreleased[]=0 /sql/PostgreSQLZQV/connected=true \
    '/sql/PostgreSQLZQV/statements[line=5]/call="AddRow"' \
    '/sql/PostgreSQLZQV/statements[line=5]/answers[]+="AddRow answered 2"' \
    '/sql/PostgreSQLZQV/statements[line=7]/rows[]=3' \
    '/sql/PostgreSQLZQV/statements[line=7]/rows[]+=["1","Rex","12.5","2024-02-29","13:45:56","2024-02-29 13:45:56","true"]' \
    '/sql/PostgreSQLZQV/statements[line=7]/rows[]+=["3",null,null,null,null,null,null]' \
    '/sql/PostgreSQLZQV/statements[line=7]/columns/id/type="Long"' || failed=1
bash "$here/check_json.sh" 1 "$json_check" -- "$@" --json "${settings[@]}" \
    --db-setting Password=wrong --sql "SELECT 1" "$fixture" -- \
    /status=1 /sql/PostgreSQLZQV/connected=false '/problems[]+="1 database not connected"' || failed=1

# The rows of the session's last query, as zqvhost read them and as psql
# shows them (Booleans as true and false, NULL as nil).
export PGPASSWORD=secret
"$@" --json --db-setting "Host=127.0.0.1:$port" --db-setting UserName=zqv \
    --db-setting Password=secret --db-setting DatabaseName=postgres \
    --sql-reset "DROP TABLE IF EXISTS pets" --db-session "$here/sessions/portable.txt" \
    "$fixture" >"$scratch/session.json"
python3 - "$scratch/session.json" >"$scratch/zqvhost.rows" <<'PY'
import json, sys
statements = json.load(open(sys.argv[1]))["sql"][0]["statements"]
for row in statements[-1]["rows"]:
    print("|".join("nil" if v is None else v for v in row))
PY
"$psql" -h 127.0.0.1 -p "$port" -U zqv -d postgres -At -F '|' -P null=nil \
    -c "SELECT id, name, weight, born, fed, seen, good FROM pets ORDER BY id" |
    sed -e 's/|t$/|true/' -e 's/|f$/|false/' >"$scratch/psql.rows"
if ! diff -u "$scratch/psql.rows" "$scratch/zqvhost.rows"; then
    echo "FAIL: the session's rows differ from psql's (- psql, + zqvhost)"
    failed=1
elif [ ! -s "$scratch/psql.rows" ]; then
    echo "FAIL: psql showed no rows"
    failed=1
fi
[ "$failed" = 0 ] && echo "the PostgreSQL goldens hold, and the rows are psql's"
exit "$failed"
