# Demo mode of scripts/run: a simulated device (tools/devsim on a
# pseudo-terminal) and a local registration server (tools/regserver, HTTPS
# with a test CA made now with openssl), and the settings pointed at them for
# this run only. Sourced by scripts/run after the build; not run by itself.
#
# ixo_demo_start <build dir>: starts both helpers and exports
#   IXO_EXTRA_PORTS  the simulated device's port (also IXO_DEMO_PORT)
#   IXO_SERVER, IXO_CA_FILE, IXO_TOKEN, IXO_ACCESS_CODE
#                    the local server, its CA, and a token and access code
#                    made for this run that only this server accepts
#   IXO_FLASHER      scripts/demo-flasher
#   IXO_FILE_KEY, IXO_FILE_IV  a file key and IV made for this run
#   IXO_DEMO_SETTINGS  a throwaway settings file (pass it with --settings)
#   IXO_RECORDS_DB   production records in the throwaway folder
#   IXO_LINE_PORTS  the devices' ports, for the production view
#   IXO_DEMO_PORTS   with IXO_DEMO_DEVICES=N (default 1): the N devices'
#                    ports, separated by commas (for provision --ports); with
#                    IXO_DEMO_OTHER_CHIP=1 the last of them is an ESP8266
# and arranges (trap) that the helpers stop and the folder goes away when
# the calling script ends.

ixo_demo_start() {
    local build="$1"
    IXO_DEMO_DIR="$(mktemp -d "${TMPDIR:-/tmp}/ixo-demo.XXXXXX")"
    IXO_DEMO_PIDS=()
    trap ixo_demo_stop EXIT
    trap 'exit 130' INT TERM

    local dir="$IXO_DEMO_DIR"
    ixo_demo_certificates "$dir" || return 1

    # Credentials for this run only, random, shaped like the real ones: a
    # 187-character token of three base64url segments (a JWT header, 79 and
    # 32 random bytes) and an access code of 14 lower-case letters.
    local token code
    token="eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.$(ixo_demo_b64url 79).$(ixo_demo_b64url 32)"
    code="$(head -c 1024 /dev/urandom | LC_ALL=C tr -dc 'a-z' | cut -c 1-14)"

    "$build/tools/regserver" --cert "$dir/server.pem" --key "$dir/server.key" \
        --token "$token" --access-code "$code" --log "$dir/regserver.log" \
        </dev/null >"$dir/regserver.out" 2>&1 &
    IXO_DEMO_PIDS+=($!)
    # Devices with their own ids and MACs; the first is the one-device demo's.
    local devices="${IXO_DEMO_DEVICES:-1}" n chip out
    for n in $(seq 1 "$devices"); do
        chip=ESP32
        if [ "${IXO_DEMO_OTHER_CHIP:-0}" = 1 ] && [ "$n" = "$devices" ] && [ "$devices" -gt 1 ]; then
            chip=ESP8266
        fi
        out="$dir/devsim.out"
        [ "$n" -gt 1 ] && out="$dir/devsim$n.out"
        "$build/tools/devsim" --no-stdin --ct "$chip" --seed "$n" \
            --key-text "$(printf 'DEMO%04d-24:6F:28:DE:40:%02X' "$n" "$n")" \
            --configdone-delay 300 --log "$dir/devsim$n.log" \
            </dev/null >"$out" 2>&1 &
        IXO_DEMO_PIDS+=($!)
    done

    local port="" ports=() server_port="" tries=0
    while { [ ${#ports[@]} -lt "$devices" ] || [ -z "$server_port" ]; } && [ $tries -lt 100 ]; do
        sleep 0.1
        tries=$((tries + 1))
        ports=()
        for out in "$dir"/devsim.out $(seq -f "$dir/devsim%g.out" 2 "$devices"); do
            port="$(head -n 1 "$out" 2>/dev/null | grep '^/dev/' || true)"
            [ -n "$port" ] && ports+=("$port")
        done
        server_port="$(head -n 1 "$dir/regserver.out" 2>/dev/null | sed -n 's/^{"port":\([0-9]*\).*/\1/p')"
    done
    if [ ${#ports[@]} -lt "$devices" ] || [ -z "$server_port" ]; then
        echo "demo: the simulated devices or the registration server did not start:" >&2
        cat "$dir"/devsim*.out "$dir/regserver.out" >&2
        return 1
    fi
    port="${ports[0]}"

    export IXO_DEMO_PORT="$port"
    IXO_DEMO_PORTS="$(IFS=,; echo "${ports[*]}")"
    export IXO_DEMO_PORTS
    export IXO_EXTRA_PORTS="$(IFS=';'; echo "${ports[*]}")"
    export IXO_LINE_PORTS="$IXO_DEMO_PORTS"
    # The demo's boards and records are made up: they never join the
    # user's own records.
    export IXO_RECORDS_DB="$dir/records.sqlite"
    export IXO_SERVER="127.0.0.1:$server_port"
    export IXO_CA_FILE="$dir/ca.pem"
    export IXO_TOKEN="$token"
    export IXO_ACCESS_CODE="$code"
    export IXO_FLASHER="$IXO_ROOT/scripts/demo-flasher"
    # One file key for the window and the commands of this run, so a list
    # saved by one opens in the other; it lives only in this environment.
    IXO_FILE_KEY="$(openssl rand -hex 32)"
    IXO_FILE_IV="$(openssl rand -hex 16)"
    export IXO_FILE_KEY IXO_FILE_IV
    export IXO_DEMO_SETTINGS="$dir/settings.ini"
    # Commands started without --settings read the per-user file: keep that
    # in the throwaway folder too.
    export XDG_CONFIG_HOME="$dir/config"
    export IXO_DEMO_DIR
    echo "Demo: simulated device(s) on $IXO_DEMO_PORTS, registration server https://127.0.0.1:$server_port" >&2
    echo "Demo: settings for this run only in $dir (removed at the end)" >&2
}

ixo_demo_stop() {
    local pid
    for pid in "${IXO_DEMO_PIDS[@]:-}"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
    for pid in "${IXO_DEMO_PIDS[@]:-}"; do
        [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
    done
    [ -n "${IXO_DEMO_DIR:-}" ] && rm -rf "$IXO_DEMO_DIR"
}

# ixo_demo_b64url <bytes>: that many random bytes as base64url text.
ixo_demo_b64url() {
    openssl rand -base64 "$1" | tr -d '\n=' | tr '+/' '-_'
}

# A test CA and a server certificate for 127.0.0.1 signed by it, valid for
# two days; the CA is trusted by this run of the program only (IXO_CA_FILE).
ixo_demo_certificates() {
    local dir="$1"
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
        >"$dir/server.ext"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/ca.key" -out "$dir/ca.pem" -days 2 \
        -subj "/CN=IXO Demo CA" 2>/dev/null &&
        openssl req -newkey rsa:2048 -nodes -keyout "$dir/server.key" -out "$dir/server.csr" \
            -subj "/CN=127.0.0.1" 2>/dev/null &&
        openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
            -out "$dir/server.pem" -days 2 -extfile "$dir/server.ext" 2>/dev/null || {
        echo "demo: openssl could not make the demo certificates" >&2
        return 1
    }
}
