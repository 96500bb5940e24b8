#!/usr/bin/env bash
# Signs a release for the update server. RELEASE is a folder holding the release's up.txt and every file it
# lists at its place in the installation (the pair "…/b.dll" + "12345678\LibAV" is RELEASE/LibAV/b.dll). It
# writes RELEASE/up.txt.sig; upload up.txt and up.txt.sig to /update/quorvel/ and each file to the address
# up.txt gives it. With --public-key it prints the public key, base64, as Setup.ini's [Vendor] UpdateKey
# expects it.
#
#   scripts/sign-update.sh [--days N] PRIVATE_KEY.pem RELEASE
#   scripts/sign-update.sh --public-key PRIVATE_KEY.pem
#
# The private key is the vendor's Ed25519 key in PEM form; it stays off the update server. The signature
# expires after N days (30 unless told): sign the release again before then, or clients refuse it.
#
# up.txt.sig is text, one item a line, each ended by LF:
#   quorvel-update-list 1
#   manifest <SHA-256 of up.txt, lower-case hex>
#   expires <YYYY-MM-DDTHH:MM:SSZ, UTC>
#   file <size> <SHA-256> <path below the installation folder>   (one a file, in up.txt's order)
#   signature <base64 of the Ed25519 signature of every byte before this line>
set -euo pipefail

usage() {
  sed -n '8,9s/^#   //p' "$0" >&2
  exit 2
}
fail() {
  echo "sign-update.sh: $*" >&2
  exit 1
}

if [[ $# -ge 1 && $1 == --public-key ]]; then
  [[ $# -eq 2 ]] || usage
  # The DER form of an Ed25519 public key is a fixed 12-byte header and the 32 raw bytes.
  openssl pkey -in "$2" -pubout -outform DER | tail -c 32 | base64
  exit 0
fi

days=30
if [[ $# -ge 1 && $1 == --days ]]; then
  [[ $# -ge 2 && $2 =~ ^[1-9][0-9]*$ ]] || usage
  days=$2
  shift 2
fi
[[ $# -eq 2 ]] || usage
key=$1
release=${2%/}
manifest=$release/up.txt
[[ -f $manifest ]] || fail "$manifest does not exist"
if [[ $(openssl pkey -in "$key" -noout -text 2>/dev/null | head -1) != ED25519* ]]; then
  fail "$key is not an Ed25519 private key"
fi

sha256of() { sha256sum -- "$1" | cut -d' ' -f1; }

# The pairs after the line "<download>" up to "<end>", read as the program reads them; notes with "<link>"
# download nothing.
targets=()
mapfile -t lines < <(tr -d '\r' <"$manifest")
notes=1
for ((i = 1; i < ${#lines[@]}; i++)); do
  if ((notes)); then
    [[ ${lines[i]} == *'<link>'* ]] && break
    [[ ${lines[i]} == '<download>' ]] && notes=0
    continue
  fi
  [[ ${lines[i]} == '<end>' ]] && break
  ((i + 1 < ${#lines[@]})) || fail "$manifest: ${lines[i]} has no destination line"
  address=${lines[i]}
  destination=${lines[i + 1]}
  i=$((i + 1))
  name=${address##*/}
  folder=${destination:8}
  folder=${folder//\\//}
  folder=${folder#/}
  [[ $folder == /* ]] && fail "$manifest: $destination is not inside the installation folder"
  target=
  IFS=/ read -ra parts <<<"$folder"
  for part in "${parts[@]}" "$name"; do
    [[ -z $part || $part == . ]] && continue
    [[ $part == .. ]] && fail "$manifest: $address would leave the installation folder"
    target+=${target:+/}$part
  done
  [[ -n $name && $name != . && $name != .. ]] || fail "$manifest: $address names no file"
  targets+=("$target")
done

# A list of an earlier up.txt must not stay beside this one.
rm -f "$release/up.txt.sig"
list=$(mktemp)
signature=$(mktemp)
trap 'rm -f "$list" "$signature"' EXIT
{
  echo "quorvel-update-list 1"
  echo "manifest $(sha256of "$manifest")"
  echo "expires $(date -u -d "+$days days" +%Y-%m-%dT%H:%M:%SZ)"
  for target in "${targets[@]}"; do
    file=$release/$target
    [[ -f $file ]] || fail "$file does not exist"
    echo "file $(stat -c %s -- "$file") $(sha256of "$file") $target"
  done
} >"$list"
openssl pkeyutl -sign -inkey "$key" -rawin -in "$list" -out "$signature"
[[ $(stat -c %s "$signature") -eq 64 ]] || fail "the signature has not 64 bytes"
{
  cat "$list"
  echo "signature $(base64 -w0 "$signature")"
} >"$release/up.txt.sig"
echo "$release/up.txt.sig"
