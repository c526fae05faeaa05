#!/usr/bin/env bash
# Builds Quarvelle and starts it; any arguments go to the game (for example --bench).
# Installs the Debian packages it needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
./scripts/build.sh plain quarvelle
exec ./build/plain/quarvelle "$@"
