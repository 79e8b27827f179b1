#!/usr/bin/env bash
# Registers the built game as this user's handler of vorlance: links, so a click on
# vorlance://... starts it with --open-url (packaging/vorlance.desktop, its Exec line
# pointed at this tree's binary).
#   register-link-handler.sh [BINARY]   (default: build/app/vorlance)
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$(realpath "${1:-build/app/vorlance}")
[ -x "$binary" ] || { echo "register-link-handler: no game at $binary; build it first" >&2; exit 1; }
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
# Only plain paths: anything else would need the desktop entry format's escaping.
if [[ ! $binary =~ ^[A-Za-z0-9/._+-]+$ ]]; then
  echo "register-link-handler: '$binary' holds characters a desktop entry would need escaped;" \
       "copy packaging/vorlance.desktop to $apps and set its Exec line by hand" >&2
  exit 1
fi
sed "s|^Exec=vorlance |Exec=$binary |" packaging/vorlance.desktop > "$apps/vorlance.desktop"
if command -v update-desktop-database > /dev/null; then update-desktop-database "$apps" || true; fi
if command -v xdg-mime > /dev/null; then
  xdg-mime default vorlance.desktop x-scheme-handler/vorlance
else
  echo "register-link-handler: xdg-mime not found (package xdg-utils); $apps/vorlance.desktop is in place" >&2
fi
echo "register-link-handler: vorlance: links now open $binary"
