# Shared by scripts/run, scripts/test and scripts/package.
set -euo pipefail

repo_root() { cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd; }

# The packages among the arguments that are not installed, one a line.
missing_packages() {
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      echo "$pkg"
    fi
  done
}

# True where this user may run commands as root: root itself, or sudo that accepts the user
# (asking for the password on the terminal if it needs one). sudo's own refusal is kept
# quiet; the caller says in one line what is missing instead.
can_become_root() {
  [ "$(id -u)" -eq 0 ] && return 0
  command -v sudo >/dev/null 2>&1 || return 1
  if [ -t 0 ]; then
    sudo -v 2>/dev/null
  else
    sudo -n true 2>/dev/null
  fi
}

# True where this user may use sudo, asked without a terminal: sudo lets the user in without a
# password, or the user is in a group that Debian's sudo policy admits (sudo, or admin). Nothing
# is asked on the terminal.
may_use_sudo() {
  command -v sudo >/dev/null 2>&1 || return 1
  sudo -n true 2>/dev/null || id -nG | tr ' ' '\n' | grep -qxE 'sudo|admin'
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    sudo "$@"
  fi
}

# The command that generates a locale, where `locale -a` does not list it yet (it spells
# de_DE.UTF-8 as de_DE.utf8); nothing where it does.
locale_command() {  # <name, e.g. de_DE.UTF-8>
  local name="$1"
  local spelled="${name,,}"
  spelled="${spelled//-/}"
  if locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]' | tr -d - | grep -qxF "$spelled"; then
    return 0
  fi
  echo "localedef -i ${name%%.*} -f ${name#*.} $name"
}

# Installs the Debian packages that are not installed yet and generates the locales named with
# --locale that are missing, as root or through sudo. Where neither is possible, one message
# names every command that root has to run, the install and the locales together, so that an
# administrator is asked once; then missing packages end the script, while missing locales
# alone do not: the tests that need one report a skip with the reason.
ensure_packages() {  # <package>... [--locale <name>]...
  local wanted=() locales=()
  while [ $# -gt 0 ]; do
    if [ "$1" = --locale ]; then
      locales+=("$2")
      shift 2
    else
      wanted+=("$1")
      shift
    fi
  done
  local missing=() absent=() generate=() name command
  mapfile -t missing < <(missing_packages "${wanted[@]}")
  # A package that a release may lack (RELEASE_MAY_LACK) is left out where the package lists
  # name no version of it; lists that are not there yet say nothing, the install fetches them.
  if compgen -G "/var/lib/apt/lists/*_Packages*" >/dev/null; then
    mapfile -t missing < <(without_lacking "${missing[@]}")
  fi
  for name in "${locales[@]}"; do
    command="$(locale_command "$name")"
    if [ -n "$command" ]; then
      absent+=("$name")
      generate+=("$command")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && [ ${#absent[@]} -eq 0 ] && return 0
  if ! can_become_root; then
    local commands=()
    if [ ${#missing[@]} -ne 0 ]; then
      echo "Missing Debian packages: ${missing[*]}" >&2
      commands+=("apt-get install --no-install-recommends ${missing[*]}")
    fi
    [ ${#absent[@]} -ne 0 ] && echo "Missing locales: ${absent[*]}" >&2
    commands+=("${generate[@]}")
    echo "Run as root, or ask an administrator of this machine to:" >&2
    printf '  %s\n' "${commands[@]}" >&2
    [ ${#missing[@]} -eq 0 ] && return 0
    exit 1
  fi
  if [ ${#missing[@]} -ne 0 ]; then
    local install=(env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends)
    echo "Installing: ${missing[*]}"
    if ! as_root "${install[@]}" "${missing[@]}"; then
      # A fresh machine's package lists may be missing or out of date.
      as_root apt-get update
      mapfile -t missing < <(without_lacking "${missing[@]}")
      if [ ${#missing[@]} -ne 0 ]; then
        as_root "${install[@]}" "${missing[@]}"
      fi
    fi
  fi
  local words
  for command in "${generate[@]}"; do
    echo "Generating: $command"
    read -r -a words <<<"$command"
    as_root "${words[@]}"
  done
}

# The packages among the arguments, less those a release may lack that the package lists name
# no version of (each said on stderr, with what goes without it).
without_lacking() {
  local name
  for name in "$@"; do
    if [[ " ${RELEASE_MAY_LACK[*]} " == *" $name "* ]] && ! has_candidate "$name"; then
      echo "This release's archive has no $name: going without it ($(why_may_lack "$name"))" >&2
    else
      echo "$name"
    fi
  done
}

# Packages that a Debian release may not carry, and what goes without them. Debian testing has
# had no fonts-wine at times.
RELEASE_MAY_LACK=(fonts-wine)
why_may_lack() {  # <package>
  case "$1" in
    fonts-wine) echo "the window takes Tahoma from elsewhere, or its fallback face" ;;
  esac
}

# True where the package lists name a version of the package that apt would install.
has_candidate() {  # <package>
  local candidate
  candidate="$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p')"
  [ -n "$candidate" ] && [ "$candidate" != "(none)" ]
}

# The one LLVM release whose clang-format, clang-tidy and clang every check uses: Debian 12 and 13
# both carry it, and a formatted tree must read as formatted on both.
LLVM_VERSION=19

# What building the meter needs.
BUILD_PACKAGES=(build-essential cmake pkg-config qt6-base-dev libgl-dev libxcb1-dev fonts-wine)

build_jobs() { nproc 2>/dev/null || echo 2; }
