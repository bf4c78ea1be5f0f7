#!/usr/bin/env bash
# point_card.sh CARD PORT: points the network library's stand-in of a kit card at the services'
# server on 127.0.0.1:PORT, as the run command does (scripts/navi.sh run): the hosts its
# NETSTANDIN.TXT names on its "# hosts" line connect to the port, loopback only; the phone's call
# script and SMS answer stay. Prints the hosts; fails on a card that names none.
set -euo pipefail
card=${1:?usage: point_card.sh CARD PORT}
port=${2:?usage: point_card.sh CARD PORT}
settings=$card/NETSTANDIN.TXT
hosts=$(sed -n 's/^# hosts //p' "$settings" 2>/dev/null || true)
if [ -z "$hosts" ]; then
  echo "point_card: $settings names no service hosts" >&2
  exit 1
fi
script=$(grep -E '^net\.(call_script|sms_reply)=' "$settings" || true)
{
  printf 'net.loopback_only=1\n# hosts %s\n' "$hosts"
  for host in $hosts; do printf 'net.host.%s=%s\n' "$host" "$port"; done
  [ -z "$script" ] || printf '%s\n' "$script"
} > "$settings.new"
mv "$settings.new" "$settings"
echo "$hosts"
