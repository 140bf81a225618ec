#!/usr/bin/env bash
# Starts and stops the real protocol peers for the tests, on loopback:
#   INN (innd + nnrpd) on port 119, with its own test groups and a login for
#   the AUTHINFO tests; aiosmtpd on 127.0.0.1:2525, keeping each mail it
#   receives in a maildir.
# Usage: test-servers.sh start|stop|status|newgroup NAME|biggroups|env
#   biggroups gives INN 100,000 more groups, dovra.big.000000 to
#   dovra.big.099999, for the tests and benchmarks of large lists. start
#   runs it too (about 7 s the first time on a new machine, nothing after),
#   so that no test run meets innd paused midway; the tests and benchmarks
#   that need the groups run it again, which costs nothing once they exist.
# Both start and stop may be run any number of times, in any state.
set -uo pipefail

STATE=${DOVRA_TEST_STATE:-/tmp/dovra-test-servers}
SMTP_PORT=${DOVRA_SMTP_PORT:-2525}
MAILDIR="$STATE/maildir"
SMTP_PID="$STATE/aiosmtpd.pid"
NNTP_USER=alice
NNTP_PASS=${DOVRA_NNTP_TEST_PASSWORD:-wonderland}
GROUPS_FIXED=(dovra.test dovra.test.empty dovra.test.smoke dovra.test.post dovra.test.bench)

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
NEWS_BIN=/usr/lib/news/bin

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

wait_port() {
  for _ in $(seq 1 100); do port_open "$1" && return 0; sleep 0.1; done
  return 1
}

ctl() { $SUDO su news -s /bin/sh -c "$NEWS_BIN/ctlinnd -s $*"; }

newgroup() {
  local name=$1
  grep -q "^$name " /var/lib/news/active 2>/dev/null && return 0
  ctl newgroup "$name" y >/dev/null
}

BIG_PREFIX=dovra.big
BIG_COUNT=100000
# Their creation time in active.times: long past, so that NEWGROUPS asked by
# any test about its own recent groups never answers with these.
BIG_TIME=946684800

# One newgroup per group costs innd a rewrite of the active file each time.
# Instead this does in one batch what INN's mod-active does: pause innd,
# put the new active file in place, make innd reload it, and go on (the
# pause lasts well under a second). Only the groups still missing are
# added, so it may be run again at any time; existing groups are kept.
biggroups() {
  port_open 119 || { echo "test-servers: INN is not running" >&2; return 1; }
  local active=/var/lib/news/active times=/var/lib/news/active.times
  local have
  have=$(grep -c "^$BIG_PREFIX\.[0-9]\{6\} " "$active" 2>/dev/null)
  [ "${have:-0}" -ge "$BIG_COUNT" ] && return 0
  exec 9>"$STATE/biggroups.lock"
  flock 9
  $SUDO su news -s /bin/sh -c "BIG_PREFIX=$BIG_PREFIX BIG_COUNT=$BIG_COUNT BIG_TIME=$BIG_TIME \
      NEWS_BIN=$NEWS_BIN ACTIVE=$active TIMES=$times sh -s" <<'SH'
set -e
ctl() { "$NEWS_BIN/ctlinnd" -s "$@"; }
new="$ACTIVE.new$$"
missing="$ACTIVE.missing$$"
ctl pause 'adding the big test groups'
trap 'ctl go "adding the big test groups" || true; rm -f "$new" "$missing"' EXIT
# The groups of the range that active does not name yet.
awk -v p="$BIG_PREFIX" -v n="$BIG_COUNT" '
  { seen[$1] = 1 }
  END { for (i = 0; i < n; i++) { g = sprintf("%s.%06d", p, i); if (!(g in seen)) print g } }
' "$ACTIVE" >"$missing"
if [ -s "$missing" ]; then
  cp "$ACTIVE" "$new"
  awk '{ print $1 " 0000000000 0000000001 y" }' "$missing" >>"$new"
  chmod 0664 "$new"
  cp "$ACTIVE" "$ACTIVE.old"
  mv "$new" "$ACTIVE"
  ctl reload active 'adding the big test groups'
  awk -v t="$BIG_TIME" '{ print $1 " " t " usenet" }' "$missing" >>"$TIMES"
fi
SH
  local rc=$?
  flock -u 9
  return $rc
}

configure_inn() {
  # Parallel test programs load the machine; nnrpd must not turn readers away
  # ("400 load too high") and innd must take many connections at once.
  # innwatch would pause the server and turn readers away ("403 loadav") as
  # soon as the load average passes 15.
  # The cancel tests withdraw their own articles, which carry no Cancel-Lock:
  # "auth" carries such cancels out (the default, "require-auth", never does).
  $SUDO sed -i -E 's/^nnrpdloadlimit:.*/nnrpdloadlimit:              0/; s/^maxconnections:.*/maxconnections:              500/; s/^doinnwatch:.*/doinnwatch:                  false/; s/^docancels:.*/docancels:                   "auth"/' /etc/news/inn.conf
  grep -q '^docancels:' /etc/news/inn.conf ||
    echo 'docancels:                   "auth"' | $SUDO tee -a /etc/news/inn.conf >/dev/null
  # A login that works over plain TCP, beside anonymous reading from loopback.
  local hash
  hash=$(openssl passwd -6 "$NNTP_PASS")
  echo "$NNTP_USER:$hash" | $SUDO tee /etc/news/passwd.nntp >/dev/null
  $SUDO chown news:news /etc/news/passwd.nntp
  $SUDO chmod 0640 /etc/news/passwd.nntp
  $SUDO tee /etc/news/readers.conf >/dev/null <<'CONF'
auth "users" {
    hosts: "*"
    auth: "ckpasswd -f /etc/news/passwd.nntp"
    require_encryption: false
}
access "users" {
    users: "alice"
    newsgroups: "*"
    access: RPA
}
auth "localhost" {
    hosts: "127.0.0.1, ::1, localhost"
    default: "<localhost>"
}
access "localhost" {
    users: "<localhost>"
    newsgroups: "*"
    access: RPA
}
CONF
}

# innd reads inn.conf only when it starts. The stamp names the innd process
# and the inn.conf it runs with; an innd that runs with an older inn.conf
# re-executes itself (readers stay connected, nnrpd is a process of its own).
INN_STAMP="$STATE/inn.conf.applied"
inn_conf_stamp() {
  echo "$(cat /run/news/innd.pid 2>/dev/null) $(md5sum </etc/news/inn.conf | cut -d' ' -f1)"
}

ctl_ready() {
  for _ in $(seq 1 100); do ctl mode >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

apply_inn_conf() {
  local fresh=$1
  if [ "$fresh" != 1 ] && [ "$(cat "$INN_STAMP" 2>/dev/null)" != "$(inn_conf_stamp)" ]; then
    ctl xexec innd >/dev/null 2>&1 || true
    sleep 0.5
    wait_port 119 || { echo "test-servers: innd did not come back" >&2; return 1; }
    ctl_ready
  fi
  inn_conf_stamp >"$INN_STAMP"
}

start_inn() {
  [ -x /etc/init.d/inn2 ] || { echo "test-servers: inn2 is not installed" >&2; return 1; }
  configure_inn
  local fresh=0
  if ! port_open 119; then
    fresh=1
    $SUDO /etc/init.d/inn2 start >/dev/null 2>&1 || true
    if ! wait_port 119; then
      # A stale lock from a killed run keeps innd down: clear it and retry.
      $SUDO rm -f /run/news/innd.pid /var/run/news/innd.pid 2>/dev/null
      $SUDO /etc/init.d/inn2 start >/dev/null 2>&1 || true
      wait_port 119 || { echo "test-servers: innd did not start" >&2; return 1; }
    fi
  fi
  # innd answers before it takes control commands; give it a moment.
  ctl_ready
  apply_inn_conf "$fresh" || return 1
  # A server paused or throttled earlier (by innwatch, or a run killed midway) goes on.
  pkill -f "$NEWS_BIN/innwatch" 2>/dev/null || true
  ctl go "''" >/dev/null 2>&1 || true
  for g in "${GROUPS_FIXED[@]}"; do newgroup "$g" || return 1; done
  biggroups
}

start_smtp() {
  mkdir -p "$MAILDIR"/{cur,new,tmp}
  if port_open "$SMTP_PORT"; then
    return 0 # already serving (started by an earlier run of this script)
  fi
  stop_smtp
  # Debian's own Python carries the module; another python3 may come first on PATH.
  nohup /usr/bin/python3 -m aiosmtpd -n -l "127.0.0.1:$SMTP_PORT" \
      -c aiosmtpd.handlers.Mailbox "$MAILDIR" >"$STATE/aiosmtpd.log" 2>&1 &
  echo $! >"$SMTP_PID"
  wait_port "$SMTP_PORT" || { echo "test-servers: aiosmtpd did not start" >&2; cat "$STATE/aiosmtpd.log" >&2; return 1; }
}

stop_smtp() {
  if [ -f "$SMTP_PID" ]; then
    kill "$(cat "$SMTP_PID")" 2>/dev/null
    for _ in $(seq 1 30); do kill -0 "$(cat "$SMTP_PID")" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$(cat "$SMTP_PID")" 2>/dev/null
    rm -f "$SMTP_PID"
  fi
}

stop_inn() {
  [ -x /etc/init.d/inn2 ] && $SUDO /etc/init.d/inn2 stop >/dev/null 2>&1
  return 0
}

print_env() {
  echo "DOVRA_NNTP_HOST=127.0.0.1"
  echo "DOVRA_NNTP_PORT=119"
  echo "DOVRA_NNTP_USER=$NNTP_USER"
  echo "DOVRA_NNTP_TEST_PASSWORD=$NNTP_PASS"
  echo "DOVRA_SMTP_HOST=127.0.0.1"
  echo "DOVRA_SMTP_PORT=$SMTP_PORT"
  echo "DOVRA_MAILDIR=$MAILDIR"
}

mkdir -p "$STATE"
case "${1:-}" in
  start)    start_inn && start_smtp && echo "test-servers: INN on 127.0.0.1:119, SMTP on 127.0.0.1:$SMTP_PORT ($MAILDIR)" ;;
  stop)     stop_smtp; stop_inn; echo "test-servers: stopped" ;;
  status)   port_open 119 && echo "nntp up" || echo "nntp down"; port_open "$SMTP_PORT" && echo "smtp up" || echo "smtp down" ;;
  newgroup) newgroup "${2:?group name}" ;;
  biggroups) biggroups ;;
  env)      print_env ;;
  *)        echo "usage: $0 start|stop|status|newgroup NAME|biggroups|env" >&2; exit 2 ;;
esac
