# Sourced by the scripts: need_packages LIST installs the Debian packages
# named in scripts/packages/LIST.txt that are missing, when run as root, and
# otherwise names them and fails.
# missing_packages LIST prints those missing, one a line.
missing_packages() {
  local package
  while read -r package; do
    [[ -z $package || $package == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      echo "$package"
  done <"$(dirname "${BASH_SOURCE[0]}")/packages/$1.txt"
}

need_packages() {
  local missing
  missing=($(missing_packages "$1"))
  ((${#missing[@]} == 0)) && return 0
  if [[ $(id -u) -ne 0 ]]; then
    echo "Needs these Debian packages: ${missing[*]}" >&2
    echo "Install them (sudo apt-get install ${missing[*]}) or run this as root." >&2
    exit 1
  fi
  echo "Installing ${missing[*]}"
  # A fresh machine's first boot may be upgrading: wait for its lock, within bounds.
  local wait_for_lock=(-o DPkg::Lock::Timeout=600)
  apt-get "${wait_for_lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive apt-get "${wait_for_lock[@]}" install -y -qq "${missing[@]}" >/dev/null
}
