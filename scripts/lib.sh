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

# Installs the Debian packages that are not installed yet, as root or through sudo. Where
# neither is possible, names the missing packages and the command that installs them, and
# ends the script. A package that a release may lack (RELEASE_MAY_LACK) is left out where the
# package lists name no version of it; every other package must install.
ensure_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  # Lists that are not there yet say nothing; the install below fetches them first.
  if compgen -G "/var/lib/apt/lists/*_Packages*" >/dev/null; then
    mapfile -t missing < <(without_lacking "${missing[@]}")
  fi
  [ ${#missing[@]} -eq 0 ] && return 0
  if ! can_become_root; then
    echo "Missing Debian packages: ${missing[*]}; install them as root with:" \
      "apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  local install=(env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends)
  if ! as_root "${install[@]}" "${missing[@]}"; then
    # A fresh machine's package lists may be missing or out of date.
    as_root apt-get update
    mapfile -t missing < <(without_lacking "${missing[@]}")
    [ ${#missing[@]} -eq 0 ] && return 0
    as_root "${install[@]}" "${missing[@]}"
  fi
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

# Generates a locale that `locale -a` does not list yet (it spells de_DE.UTF-8 as de_DE.utf8),
# as root or through sudo; where neither is possible, says so and goes on: the tests that need
# the locale then report a skip with the reason.
ensure_locale() {  # <name, e.g. de_DE.UTF-8>
  local name="$1"
  local spelled="${name,,}"
  spelled="${spelled//-/}"
  if locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]' | tr -d - | grep -qxF "$spelled"; then
    return 0
  fi
  if ! can_become_root; then
    echo "The locale $name is missing; generate it as root with:" \
      "localedef -i ${name%%.*} -f ${name#*.} $name" >&2
    return 0
  fi
  echo "Generating the locale $name"
  as_root localedef -i "${name%%.*}" -f "${name#*.}" "$name"
}

# The one LLVM release whose clang-format, clang-tidy and clang every check uses: Debian 12 and 13
# both carry it, and a formatted tree must read as formatted on both.
LLVM_VERSION=19

# What building the meter needs.
BUILD_PACKAGES=(build-essential cmake pkg-config qt6-base-dev libgl-dev libxcb1-dev fonts-wine)

build_jobs() { nproc 2>/dev/null || echo 2; }
