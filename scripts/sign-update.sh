#!/usr/bin/env bash
# Signs the files of an update for the update server: writes FILE.sig, the raw 64-byte Ed25519 signature,
# beside each FILE; upload both. With --public-key it prints the public key, base64, as Setup.ini's
# [Vendor] UpdateKey expects it.
#
#   scripts/sign-update.sh PRIVATE_KEY.pem FILE...
#   scripts/sign-update.sh --public-key PRIVATE_KEY.pem
#
# The private key is the vendor's Ed25519 key in PEM form; it stays off the update server.
set -euo pipefail

usage() {
  sed -n '6,7s/^#   //p' "$0" >&2
  exit 2
}

if [[ $# -ge 1 && $1 == --public-key ]]; then
  [[ $# -eq 2 ]] || usage
  # The DER form of an Ed25519 public key is a fixed 12-byte header and the 32 raw bytes.
  openssl pkey -in "$2" -pubout -outform DER | tail -c 32 | base64
  exit 0
fi

[[ $# -ge 2 ]] || usage
key=$1
shift
if [[ $(openssl pkey -in "$key" -noout -text 2>/dev/null | head -1) != ED25519* ]]; then
  echo "sign-update.sh: $key is not an Ed25519 private key" >&2
  exit 1
fi
for file in "$@"; do
  openssl pkeyutl -sign -inkey "$key" -rawin -in "$file" -out "$file.sig"
  size=$(stat -c %s "$file.sig")
  if [[ $size -ne 64 ]]; then
    echo "sign-update.sh: $file.sig has $size bytes instead of 64" >&2
    rm -f "$file.sig"
    exit 1
  fi
  echo "$file.sig"
done
