#!/usr/bin/env bash
# Runs COMMAND as root in a root of its own, so that what it installs or removes never reaches the
# machine's own files or package database: in a private mount namespace, /usr, /etc and /var are the
# machine's own seen through overlays whose changes go to STATE (kept from one command to the next),
# and /usr/local is empty, so nothing installed there is found. PATH is the standard one and MANPATH
# unset, so what a user has under their home is not found either. Fails, saying why, when the machine
# gives no mount namespaces or overlays.
#   own-root.sh STATE COMMAND...
set -euo pipefail
if [ "${1:-}" != --inside ]; then
  exec unshare --mount --propagation private "$0" --inside "$@"
fi
state=$2
shift 2
for dir in usr etc var; do
  mkdir -p "$state/$dir/changes" "$state/$dir/work"
  mount -t overlay overlay -o "lowerdir=/$dir,upperdir=$state/$dir/changes,workdir=$state/$dir/work" "/$dir"
done
mount -t tmpfs -o mode=0755 tmpfs /usr/local
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
unset MANPATH
exec "$@"
